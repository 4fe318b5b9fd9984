#pragma once

#include "platform/win/WindowTypes.h"

// The program's own window messages: the one list of ids that every sender
// and receiver uses. All lie above the system's range (2025 is WM_USER +
// 1001) and all are posted, never sent.
//
// Anything on the heap travels as the message's payload (win::Payload): the
// receiver takes it with win::TakePayload<T>() and so owns it; when the post
// fails or the window is destroyed before delivery, the queue frees it. A
// receiver that has no case for a message still has its payload freed after
// its window procedure returns.
//
// Web-API replies (2124 to 2158, except 2131) travel in two legs:
//  1. The fetch thread posts the id to the controller's message window with
//     wParam 0 and a ReplyRecord payload; the controller's procedure takes it.
//  2. Unless the controller consumes the reply, it posts the same id to the
//     window that asked, with wParam = the code (HTTP status, -1 on a transport
//     failure, -2 when cancelled) and a std::string payload, the response
//     body. The QR-code replies 2133 and 2134 arrive in this form directly.
// wParam: 0. lParam: isLast, 0 or 1. Payload: TransResult. Sender: a link
// thread through ITransSink::OnTransResult. Receiver: subtitle window.
inline constexpr win::UINT WM_TRANS_RESULT = 2025;
// wParam, lParam: 0. Sender: ITransSink::OnLinkClosed, link thread.
inline constexpr win::UINT WM_TRANS_CLOSED = 2026;
// wParam, lParam: 0. Sender: IAudioListenerSink::OnStreamSwitchFailed, capture thread.
inline constexpr win::UINT WM_AUDIO_SWITCH_FAILED = 2027;
// wParam: index into the live history list. Sender: the history tab's
// "menu_look", UI thread. Receiver: main window.
inline constexpr win::UINT WM_OPEN_TONGCHUAN_RECORD = 2028;
// wParam: the failing error code. Sender: IAudioListenerSink::OnCaptureError,
// capture thread. Receiver: subtitle window.
inline constexpr win::UINT WM_AUDIO_CAPTURE_ERROR = 2029;
// wParam: noResult, 0 or 1. Sender: the subtitle window's stop thread.
inline constexpr win::UINT WM_TRANS_STOPPED = 2030;
// wParam, lParam: 0. Sender: ITransSink::OnLinkOpened, link thread.
inline constexpr win::UINT WM_TRANS_CONNECTED = 2031;
// wParam: total bytes, low 32 bits. lParam: received bytes, low 32 bits.
// Sender: the installer download's progress, fetch thread. Receiver: update dialog.
inline constexpr win::UINT WM_DOWNLOAD_PROGRESS = 2032;
// lParam: latency in milliseconds. Nothing posts it; the subtitle window's
// latency read-out handles it.
inline constexpr win::UINT WM_SUBTITLE_HOVER_CHECK = 2033;
// wParam: icon id 0. lParam: the mouse message. Sender: the notification-area
// icon. Receiver: main window.
inline constexpr win::UINT WM_TRAY_NOTIFY = 2034;
// wParam, lParam: 0. Sender: the subtitle window's delayed-hide thread, 500 ms
// after a stop.
inline constexpr win::UINT WM_SUBTITLE_HIDE = 2035;
// wParam: 1 progress or done, 0 failed. lParam: percent 0 to 100 (100 =
// finished), 0 with a failure. Sender: FileUploadTask, its I/O thread.
// Receiver: transcription dialog.
inline constexpr win::UINT WM_UPLOAD_PROGRESS = 2037;
// As WM_UPLOAD_PROGRESS, from ZhuanxieTask, its I/O thread.
inline constexpr win::UINT WM_ZHUANXIE_PROGRESS = 2038;
// wParam: 1 decoded, 0 failed. Sender: the decoding thread. Receiver:
// transcription dialog.
inline constexpr win::UINT WM_DECODE_FINISHED = 2039;
// wParam, lParam: 0. Sender: the playback audio callback, for each buffer that
// still had audio. Receiver: transcript window.
inline constexpr win::UINT WM_PLAYBACK_PROGRESS = 2040;

// Web-API replies (see the two legs above). Receivers in brackets.
inline constexpr win::UINT WM_API_LOGIN_BY_EMAIL = 2124;         // sign-in window
inline constexpr win::UINT WM_API_REGISTER = 2125;               // sign-in window, sign-up panel
inline constexpr win::UINT WM_API_REGISTER_CODE = 2126;          // sign-in window, sign-up panel
inline constexpr win::UINT WM_API_FORGET_PASSWORD_CODE = 2127;   // sign-in window, password-reset panel
inline constexpr win::UINT WM_API_FORGET_RESET_PASSWORD = 2128;  // sign-in window, password-reset panel
inline constexpr win::UINT WM_API_RESET_PASSWORD_CODE = 2129;    // main window, password-change panel
inline constexpr win::UINT WM_API_RESET_PASSWORD = 2130;         // main window, password-change panel
// Not a reply in two legs. Success: payload std::wstring, the local path of
// the avatar image, lParam 1. Failure: no payload, lParam 0. Sender: the
// UserController's avatar download or a failed UploadAvatar. Receiver: main window.
inline constexpr win::UINT WM_API_UPDATE_AVATAR = 2131;
inline constexpr win::UINT WM_API_HELP_LIST = 2132;              // main window, help page
inline constexpr win::UINT WM_API_GET_QR_CODE = 2133;            // sign-in window, QR-code panel (second leg only)
inline constexpr win::UINT WM_API_CHECK_QR_CODE = 2134;          // sign-in window, QR-code panel (second leg only)
inline constexpr win::UINT WM_API_UPDATE_NICKNAME = 2135;        // main window, account page
inline constexpr win::UINT WM_API_CHECK_VERSION = 2143;          // the controller's own window only
inline constexpr win::UINT WM_API_SAVE_LOGIN_INFO = 2157;        // main window, which only frees the body
inline constexpr win::UINT WM_API_ENGINE_ROUTES = 2158;          // the window that asked, which only frees the body

inline constexpr win::UINT kFirstApiReply = WM_API_LOGIN_BY_EMAIL;
inline constexpr win::UINT kLastApiReply = WM_API_ENGINE_ROUTES;

// The toolkit's menu element posts this to the menu's owner on a click;
// payload: the menu-command record whose first member is the item name.
inline constexpr win::UINT WM_MENU_COMMAND = 1027;

// The notification-area menu's "exit" item arrives as WM_COMMAND with this id.
inline constexpr win::UINT kTrayMenuExit = 105;

// WM_COPYDATA from a second copy that asks the running copy's main window to
// quit: data id 0 and exactly these 4 bytes, without a terminator.
inline constexpr win::ULONG_PTR kExitCopyDataId = 0;
inline constexpr char kExitCopyData[4] = {'e', 'x', 'i', 't'};
