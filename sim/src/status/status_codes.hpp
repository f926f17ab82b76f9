// The status codes the simulated application and its client library report, as the
// vendor's library numbers them.
#pragma once

#include <cstdint>

namespace zelkor_sim::status {

inline constexpr std::int32_t NoError = 0;
inline constexpr std::int32_t AlreadyOpen = 1;
inline constexpr std::int32_t ApplicationNotStarted = 2;
inline constexpr std::int32_t FailedToConnect = 3;
inline constexpr std::int32_t ConnectionNotValid = 4;
inline constexpr std::int32_t NoReturnData = 7;
inline constexpr std::int32_t InputNullPointer = 8;
inline constexpr std::int32_t DataBufferTooSmall = 9;
inline constexpr std::int32_t SelAppAfterVmOpened = 10;
inline constexpr std::int32_t SelAppTypeInvalid = 11;
inline constexpr std::int32_t PreviousCmdProcessing = 12;
inline constexpr std::int32_t SubWndInvalid = 1002;
inline constexpr std::int32_t SubWndCntExceed = 1003;
inline constexpr std::int32_t SwBusy = 1004;
inline constexpr std::int32_t LaSubWndInvalid = 1005;
inline constexpr std::int32_t InputCommandFormatError = 1009;
inline constexpr std::int32_t InputFileDirInvalid = 1010;
inline constexpr std::int32_t CaptureAlreadyRunning = 1011;
inline constexpr std::int32_t CaptureNotRunning = 1012;
inline constexpr std::int32_t RowColIndexInvalid = 1013;
inline constexpr std::int32_t InputParameterInvalid = 1015;
inline constexpr std::int32_t InputSettingFileFormatError = 1016;
inline constexpr std::int32_t FileAccessError = 1017;
inline constexpr std::int32_t SelectChannelNameInvalid = 1022;
inline constexpr std::int32_t CursorSearchFailed = 1023;
inline constexpr std::int32_t PxSubWndInvalid = 1034;
inline constexpr std::int32_t UnsupportFeature = 9995;
inline constexpr std::int32_t UnknownCommandError = 9997;
inline constexpr std::int32_t UnknownError = 9998;
inline constexpr std::int32_t DllNotReady = 9999;

}  // namespace zelkor_sim::status
