#include "RegistryException.h"

ERegistryException ERegistryException::InvalidType(const std::string& Name)
{
    return ERegistryException("'" + Name + "' のﾃﾞｰﾀ型が不正です");
}

ERegistryException ERegistryException::GetDataFailed(const std::string& Name)
{
    return ERegistryException("'" + Name + "' の取得に失敗しました");
}

ERegistryException ERegistryException::CreateFailed(const std::string& Name)
{
    return ERegistryException("ｷｰ " + Name + " の作成に失敗しました");
}

ERegistryException ERegistryException::SetDataFailed(const std::string& Name)
{
    return ERegistryException("'" + Name + "' の設定に失敗しました");
}
