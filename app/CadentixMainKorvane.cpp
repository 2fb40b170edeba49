// The main window's update-check registration, Korvane, as its form description gives it.
// It runs when the description has been read, before FormCreate, and then frees itself.

#include "CadentixMain.h"

#include "GKorvane.h"
#include "VersionValues.h"

void TCadentixMainForm::CreateKorvane()
{
    Korvane = new TGKorvane(this);
    Korvane->SetReference(Korvane);
    Korvane->AutoWrite = true;
    Korvane->AutoFree = true;
    Korvane->MailKey = CADENTIX_MAKER_MAIL;
    Korvane->SoftKey = CADENTIX_PRODUCT_NAME;
    Korvane->Author = CADENTIX_MAKER_AUTHOR;
    Korvane->DisplayHost = CADENTIX_MAKER_HOST;
    Korvane->InfoURL = CADENTIX_UPDATE_INFO_URL;
    Korvane->InfoInc = 0;
    Korvane->DistinctName = CADENTIX_PRODUCT_NAME;
    Korvane->DisplayName = "Cadentix for Win ver" CADENTIX_PRODUCT_VERSION;
    Korvane->Build = 0;
    Korvane->IconIndex = 0;
}
