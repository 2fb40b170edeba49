// Loading and saving the main window's settings. Until the settings store is built in,
// loading applies the defaults and saving keeps nothing.

#include "CadentixMain.h"

#include "RadioGroup.h"
#include "TrackBar.h"

namespace {

constexpr int DefaultLeft = 0;
constexpr int DefaultTop = 0;
constexpr int DefaultTempo = 120;
constexpr int DefaultPriorityPosition = 1;
constexpr int DefaultHaku = 3;

std::string DefaultSoundName(std::size_t Slot)
{
    return "Sound" + std::to_string(Slot + 1) + ".wav";
}

} // namespace

void TCadentixMainForm::FormCreate(TObject*)
{
    SetLeft(DefaultLeft);
    SetTop(DefaultTop);
    trkTempo->SetPosition(DefaultTempo);
    trkTempoChange(this);
    trkInterval->SetPosition(DefaultPriorityPosition);
    trkIntervalChange(this);
    grpHaku->SetItemIndex(DefaultHaku);
    for (std::size_t slot = 0; slot < FSounds.size(); ++slot)
        FSounds[slot] = DefaultSoundName(slot);
}

void TCadentixMainForm::FormCloseQuery(TObject*, bool&) {}
