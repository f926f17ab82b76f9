// Status: the client library's integer status codes as named values.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

class Status {
 public:
  // The 48 named statuses, in declaration order. `Other` carries a raw code
  // that has no name.
  enum class Name : std::uint8_t {
    NoError,
    AlreadyOpen,
    ApplicationNotStarted,
    FailedToConnect,
    ConnectionNotValid,
    ConnectionLost,
    FailedToCommunicate,
    NoReturnData,
    InputNullPointer,
    DataBufferTooSmall,
    SelAppAfterVmOpened,
    SelAppTypeInvalid,
    PreviousCmdProcessing,
    InputParameterUnknown,
    InputParameterIncompleted,
    Timeout,
    NotSupported,
    IncompleteCommand,
    SubWndCntExceed,
    SubWndInvalid,
    SwBusy,
    LaSubWndInvalid,
    PaSubWndInvalid,
    PxSubWndInvalid,
    PxSubWndViewerMode,
    NotAteMode,
    DecodeExportNotReady,
    DecodeReportInvalid,
    TimingReportInvalid,
    InputCommandFormatError,
    InputFileDirInvalid,
    CaptureAlreadyRunning,
    CaptureNotRunning,
    RowColIndexInvalid,
    SelectIndexInvalid,
    InputParameterInvalid,
    InputSettingFileFormatError,
    FileAccessError,
    TransitionReportInvalid,
    MeasurementReportInvalid,
    SelectChannelNameInvalid,
    CursorSearchFailed,
    WaveformNotReady,
    UnsupportFeature,
    UnfinishedFeature,
    UnknownCommandError,
    UnknownError,
    DllNotReady,
    Other,
  };

  static constexpr int named_count = 48;

  // A named status; `Name::Other` is reached only through from_code or other.
  constexpr Status(Name name) : name_(name), code_(code_of(name)) {}  // NOLINT: implicit by design

  /// The named status of a code, or Other carrying the code.
  static Status from_code(std::int32_t code);

  /// Other carrying `code` even when the code has a name: for raw values
  /// that are not status codes at all, such as an unexpected command result.
  static constexpr Status other(std::int32_t code) { return Status(Name::Other, code); }

  constexpr Name name() const { return name_; }
  constexpr std::int32_t code() const { return code_; }

  /// The status's name, or "Other(code)".
  std::string text() const;

  friend constexpr bool operator==(Status a, Status b) { return a.name_ == b.name_ && a.code_ == b.code_; }

  /// The code a named status stands for (Other has none of its own).
  static constexpr std::int32_t code_of(Name name);

 private:
  constexpr Status(Name name, std::int32_t code) : name_(name), code_(code) {}

  Name name_;
  std::int32_t code_;
};

constexpr std::int32_t Status::code_of(Name name) {
  constexpr std::int32_t codes[named_count] = {
      0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
      1000, 1001, 1003, 1002, 1004, 1005, 1006, 1034, 1038, 1036, 1037, 1007, 1008, 1009, 1010, 1011,
      1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1022, 1023, 1024, 9995, 9996, 9997, 9998, 9999,
  };
  auto index = static_cast<int>(name);
  return index < named_count ? codes[index] : -1;
}

}  // namespace vantrel
