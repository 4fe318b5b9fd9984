/*
 * Picks the first non-empty of nickname, e-mail and converted id.
 */
#include "user/User.h"

#include "core/StringUtil.h"

std::wstring User::GetDisplayName() const {
    if (!nickname.empty()) return nickname;
    if (!email.empty()) return email;
    return Utf8ToWide(id);
}
