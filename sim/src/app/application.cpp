// The command language of the simulated application.
#include "application.hpp"

#include "host_path.hpp"
#include "named_file.hpp"
#include "status_codes.hpp"

#include <charconv>
#include <system_error>
#include <utility>

namespace zelkor_sim {
namespace {

Reply refuse(std::int32_t status) { return Reply{status, std::nullopt}; }
Reply done() { return Reply{status::NoError, std::nullopt}; }
Reply answer(std::string text) { return Reply{status::NoError, std::move(text)}; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<std::size_t> index_of(const Parameter& parameter) {
  const std::string& text = parameter.text;
  std::size_t value = 0;
  if (parameter.quoted || text.empty() || text[0] == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::size_t> column_range(std::size_t first, std::size_t last) {
  std::vector<std::size_t> columns;
  for (std::size_t c = first; c <= last; ++c) columns.push_back(c);
  return columns;
}

}  // namespace

Application::Application(ApplicationConfig config) : config_(config), exports_(config.export_manner, config.log) {}

std::int32_t Application::greet(const Hello& hello, SimTime now) const {
  if (hello.version != wire_version) return status::FailedToConnect;
  if (!ready(now)) return status::DllNotReady;
  if (hello.purpose == HelloPurpose::Open && hello.app_type != config_.app_type) return status::ApplicationNotStarted;
  return status::NoError;
}

bool Application::ready(SimTime now) const { return now.time_since_epoch().count() >= not_ready_until_.load(); }

void Application::inject(const Fault& fault, SimTime now) {
  arm(faults_, fault, now);
  not_ready_until_ = faults_.not_ready_until.time_since_epoch().count();
}

Outcome Application::execute(std::string_view command, SimTime now) {
  Outcome outcome;
  const auto text = split_command(command);
  if (text && text->header == "*SIM:FAULT") {
    // Faults are never injected into the command that controls them.
    std::string fault_text;
    for (const Parameter& p : text->parameters) fault_text += (fault_text.empty() ? "" : " ") + p.text;
    const auto fault = parse_fault(fault_text);
    if (fault) inject(*fault, now);
    outcome.reply = fault ? done() : refuse(status::InputCommandFormatError);
    return outcome;
  }
  if (faults_.drop_next) {
    faults_.drop_next = false;
    outcome.delivery = Delivery::Drop;
    return outcome;
  }
  if (faults_.hang_next) {
    faults_.hang_next = false;
    outcome.delivery = Delivery::Hang;
    return outcome;
  }
  if (faults_.busy_commands > 0) {
    --faults_.busy_commands;
    outcome.reply = refuse(status::SwBusy);
    return outcome;
  }
  outcome.reply = run(command, now, outcome.note);
  if (faults_.slow_commands > 0) {
    --faults_.slow_commands;
    outcome.delay = faults_.slow_delay;
  }
  outcome.stall = std::exchange(faults_.stall_next, std::chrono::milliseconds{0});
  if (faults_.bad_utf8_next && outcome.reply.data) {
    faults_.bad_utf8_next = false;
    outcome.reply.data->push_back('\xFF');
  }
  return outcome;
}

Application::Page* Application::front(PageKind kind) {
  if (pages_.empty() || pages_.back().capture->kind != kind) return nullptr;
  return &pages_.back();
}

Reply Application::run(std::string_view line, SimTime now, std::string& note) {
  const auto command = split_command(line);
  if (!command) return refuse(status::InputCommandFormatError);
  const std::string& header = command->header;
  const std::vector<Parameter>& parameters = command->parameters;
  const bool bare = parameters.empty();

  if (header == "*IDN?") {
    if (!bare) return refuse(status::InputCommandFormatError);
    if (faults_.idn_no_data_next) {
      faults_.idn_no_data_next = false;
      return done();
    }
    return answer(std::string(identity));
  }
  if (header == "*STB?") {
    if (!bare) return refuse(status::InputCommandFormatError);
    bool busy = exports_.writing();
    for (const Page& page : pages_) {
      busy = busy || snapshot(page.run, config_.timeline, now).phase != Phase::AnalysisFinished;
    }
    return answer(busy ? "0" : "1");
  }
  if (header == "*FILE:LOAD") return load(parameters, note);
  if (header == "*FILE:CLOSE") return close(parameters);

  if (is_waveform_command(line)) {
    if (pages_.empty()) return refuse(status::SubWndInvalid);
    Page& page = pages_.back();
    if (header == "*LA:WAVEFORM:RESTORE" && faults_.restore_failure && page.capture->kind == PageKind::LogicAnalyzer) {
      const std::int32_t failure = *faults_.restore_failure;
      faults_.restore_failure.reset();
      return refuse(failure);
    }
    return refuse(handle_waveform_command(page.waveform, *page.capture, line, config_.wine_prefix));
  }

  if (starts_with(header, "*LA:CAPTURE:")) {
    Page* page = front(PageKind::LogicAnalyzer);
    const std::string_view what = std::string_view(header).substr(12);
    const bool known = what == "START" || what == "STOP" || what == "STATUS?" || what == "TRIGGERED?" ||
                       what == "PROGRESS?";
    if (!known) return refuse(status::UnknownCommandError);
    if (!bare) return refuse(status::InputCommandFormatError);
    if (page == nullptr) return refuse(status::LaSubWndInvalid);
    return capture_command(what, *page, now);
  }
  if (starts_with(header, "*LA:DECODEREPORT:") || starts_with(header, "*PX:REPORT:")) {
    const bool la = header[1] == 'L';
    const std::string_view what = std::string_view(header).substr(la ? 17 : 11);
    if (what != "ROWCOUNT?" && what != "COLUMNCOUNT?" && what != "SAVE") return refuse(status::UnknownCommandError);
    if (what != "SAVE" && !bare) return refuse(status::InputCommandFormatError);
    Page* page = front(la ? PageKind::LogicAnalyzer : PageKind::Exerciser);
    if (page == nullptr) return refuse(la ? status::LaSubWndInvalid : status::PxSubWndInvalid);
    const Table& report = page->capture->report;
    if (what == "ROWCOUNT?") return answer(std::to_string(report.rows.size()));
    if (what == "COLUMNCOUNT?") return answer(std::to_string(report.header.size()));
    return la ? la_save(parameters, *page) : px_save(parameters, *page);
  }
  return refuse(status::UnknownCommandError);
}

Reply Application::load(const std::vector<Parameter>& parameters, std::string& note) {
  if (parameters.size() != 1) return refuse(status::InputCommandFormatError);
  if (pages_.size() >= config_.max_pages) return refuse(status::SubWndCntExceed);
  const std::filesystem::path path = host_path(parameters[0].text, config_.wine_prefix);
  const auto file = open_to_read(path);
  if (!file) {
    note = "cannot open " + path.string() + ": " + file.error().reason;
    return refuse(file.error().status);
  }
  const auto text = file->read_all();
  if (!text) {
    note = "cannot open " + path.string() + ": " + text.error().message();
    return refuse(status::FileAccessError);
  }
  auto capture = parse_capture(*text);
  if (!capture) {
    note = "cannot open " + path.string() + ": " + capture.error();
    return refuse(status::InputSettingFileFormatError);
  }
  pages_.push_back(Page{std::make_shared<const Capture>(std::move(*capture)), {}, {}});
  return done();
}

Reply Application::close(const std::vector<Parameter>& parameters) {
  if (parameters.size() != 1) return refuse(status::InputCommandFormatError);
  if (is_word(parameters[0], "-ALL")) {
    pages_.clear();
    return done();
  }
  if (!is_word(parameters[0], "-CURRENT")) return refuse(status::InputCommandFormatError);
  if (pages_.empty()) return refuse(status::SubWndInvalid);
  pages_.pop_back();
  return done();
}

Reply Application::capture_command(std::string_view what, Page& page, SimTime now) {
  const CaptureSnapshot state = snapshot(page.run, config_.timeline, now);
  if (what == "START") {
    if (state.phase != Phase::AnalysisFinished) return refuse(status::CaptureAlreadyRunning);
    page.run = CaptureRun{now, std::nullopt};
    return done();
  }
  if (what == "STOP") {
    if (!is_running(state.phase)) return refuse(status::CaptureNotRunning);
    page.run.stopped = now;
    return done();
  }
  if (what == "STATUS?") return answer(std::string(phase_name(state.phase)));
  if (what == "TRIGGERED?") return answer(state.triggered ? "1" : "0");
  if (faults_.progress_reply) {
    std::string reply = std::move(*faults_.progress_reply);
    faults_.progress_reply.reset();
    return answer(std::move(reply));
  }
  return answer(std::to_string(state.percent) + "%");
}

Reply Application::la_save(const std::vector<Parameter>& parameters, const Page& page) {
  if (parameters.empty()) return refuse(status::InputCommandFormatError);
  bool timestamps = true;
  bool seconds = false;
  bool header = true;
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    if (is_word(parameters[i], "-NOTS")) timestamps = false;
    else if (is_word(parameters[i], "-USESEC")) seconds = true;
    else if (is_word(parameters[i], "-NOHEADER")) header = false;
    else return refuse(status::InputCommandFormatError);
  }
  const Capture& capture = *page.capture;
  ExportShape shape;
  shape.style = style_for(parameters[0].text);
  shape.header = header;
  for (std::size_t c = 0; c < capture.report.header.size(); ++c) {
    if (timestamps || capture.timestamp_column != c) shape.columns.push_back(c);
  }
  if (timestamps && seconds) shape.seconds_column = capture.timestamp_column;
  shape.end_row = capture.report.rows.size();
  return start_export(parameters[0].text, page, std::move(shape));
}

Reply Application::px_save(const std::vector<Parameter>& parameters, const Page& page) {
  if (parameters.size() < 2) return refuse(status::InputCommandFormatError);
  const Table& report = page.capture->report;
  ExportShape shape;
  shape.style = style_for(parameters[0].text);
  if (is_word(parameters[1], "-SAVEALL") && parameters.size() == 2) {
    shape.columns = column_range(0, report.header.size() - 1);
    if (report.header.empty()) shape.columns.clear();
    shape.end_row = report.rows.size();
  } else if (is_word(parameters[1], "-SAVERANGE") && parameters.size() == 6) {
    const auto r0 = index_of(parameters[2]);
    const auto r1 = index_of(parameters[3]);
    const auto c0 = index_of(parameters[4]);
    const auto c1 = index_of(parameters[5]);
    if (!r0 || !r1 || !c0 || !c1) return refuse(status::InputCommandFormatError);
    if (*r0 > *r1 || *r1 >= report.rows.size() || *c0 > *c1 || *c1 >= report.header.size()) {
      return refuse(status::RowColIndexInvalid);
    }
    shape.columns = column_range(*c0, *c1);
    shape.first_row = *r0;
    shape.end_row = *r1 + 1;
  } else if (is_word(parameters[1], "-SAVESPLIT") || is_word(parameters[1], "-ADVRPT") ||
             is_word(parameters[1], "-SPLITDUR")) {
    return refuse(status::UnsupportFeature);
  } else {
    return refuse(status::InputCommandFormatError);
  }
  return start_export(parameters[0].text, page, std::move(shape));
}

Reply Application::start_export(const std::string& path, const Page& page, ExportShape shape) {
  const ExportFault fault = faults_.export_fault;
  faults_.export_fault = ExportFault::None;
  if (fault == ExportFault::Unwritten) return done();
  const ExportEnd end = fault == ExportFault::Growing ? ExportEnd::GrowForever : ExportEnd::Finish;
  const std::int32_t started = exports_.start(host_path(path, config_.wine_prefix), page.capture, std::move(shape), end);
  return started == status::NoError ? done() : refuse(started);
}

}  // namespace zelkor_sim
