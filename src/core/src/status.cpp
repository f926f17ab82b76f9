// Status: the client library's integer status codes as named values.
#include "status.hpp"

#include <array>
#include <string_view>

namespace vantrel {
namespace {

constexpr std::array<std::string_view, Status::named_count> names = {
    "NoError",
    "AlreadyOpen",
    "ApplicationNotStarted",
    "FailedToConnect",
    "ConnectionNotValid",
    "ConnectionLost",
    "FailedToCommunicate",
    "NoReturnData",
    "InputNullPointer",
    "DataBufferTooSmall",
    "SelAppAfterVmOpened",
    "SelAppTypeInvalid",
    "PreviousCmdProcessing",
    "InputParameterUnknown",
    "InputParameterIncompleted",
    "Timeout",
    "NotSupported",
    "IncompleteCommand",
    "SubWndCntExceed",
    "SubWndInvalid",
    "SwBusy",
    "LaSubWndInvalid",
    "PaSubWndInvalid",
    "PxSubWndInvalid",
    "PxSubWndViewerMode",
    "NotAteMode",
    "DecodeExportNotReady",
    "DecodeReportInvalid",
    "TimingReportInvalid",
    "InputCommandFormatError",
    "InputFileDirInvalid",
    "CaptureAlreadyRunning",
    "CaptureNotRunning",
    "RowColIndexInvalid",
    "SelectIndexInvalid",
    "InputParameterInvalid",
    "InputSettingFileFormatError",
    "FileAccessError",
    "TransitionReportInvalid",
    "MeasurementReportInvalid",
    "SelectChannelNameInvalid",
    "CursorSearchFailed",
    "WaveformNotReady",
    "UnsupportFeature",
    "UnfinishedFeature",
    "UnknownCommandError",
    "UnknownError",
    "DllNotReady",
};

}  // namespace

Status Status::from_code(std::int32_t code) {
  for (int i = 0; i < named_count; ++i) {
    auto name = static_cast<Name>(i);
    if (code_of(name) == code) return Status(name);
  }
  return Status(Name::Other, code);
}

std::string Status::text() const {
  if (name_ == Name::Other) return "Other(" + std::to_string(code_) + ")";
  return std::string(names[static_cast<int>(name_)]);
}

}  // namespace vantrel
