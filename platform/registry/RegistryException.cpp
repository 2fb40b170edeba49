/*
 * Builds the texts of the registry's errors and marks those that leave a stored value unknown.
 */
#include "RegistryException.h"

ERegistryException ERegistryException::InvalidType(const std::string& Name)
{
    return ERegistryException("'" + Name + "' のﾃﾞｰﾀ型が不正です");
}

ERegistryException ERegistryException::GetDataFailed(const std::string& Name)
{
    ERegistryException Failure("'" + Name + "' の取得に失敗しました");
    Failure.FUnread = true;
    return Failure;
}

ERegistryException ERegistryException::CreateFailed(const std::string& Name)
{
    return ERegistryException("ｷｰ " + Name + " の作成に失敗しました");
}

ERegistryException ERegistryException::SetDataFailed(const std::string& Name)
{
    return ERegistryException("'" + Name + "' の設定に失敗しました");
}

ERegistryException ERegistryException::HeldElsewhere(const ERegistryException& Failure, const std::string& Location)
{
    ERegistryException Explained(std::string(Failure.what()) + "\n設定ファイル「" + Location
        + "」は別のプログラムが開いてロックしているため、使えませんでした。そのプログラムが終わってから、もう一度お試しください。");
    // The new exception starts with the mark false, so it is copied over; otherwise a value unread
    // because of a lock would pass for one that is known.
    Explained.FUnread = Failure.FUnread;
    return Explained;
}
