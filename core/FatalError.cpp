/*
 * Holds the installed box in a function-local static, made on first use, so SetFatalErrorBox and
 * ExitOnFatalError work whenever they are first called.
 */
#include "core/FatalError.h"

#include <cstdlib>

#include "core/Logger.h"

namespace {

FatalErrorBox& Box() {
    static FatalErrorBox box;
    return box;
}

}  // namespace

void SetFatalErrorBox(FatalErrorBox box) { Box() = std::move(box); }

void ExitOnFatalError(const wchar_t* text) {
    LOG_ERROR(L"%s", text);
    if (Box()) Box()(text, L"Error");
    Logger::Instance()->Stop();
    std::_Exit(-1);
}
