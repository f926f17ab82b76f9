#include "render.hpp"

#include "named_file.hpp"
#include "status_codes.hpp"
#include "time_text.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace zelkor_sim {
namespace {

constexpr int label_width = 170;
constexpr int plot_width = 1080;  // ten divisions of 108 pixels
constexpr int right_margin = 30;
constexpr int header_height = 34;
constexpr int row_height = 34;
constexpr int axis_height = 44;
constexpr int image_width = label_width + plot_width + right_margin;

struct Colour {
  double r, g, b;
};
constexpr Colour background{0.063, 0.078, 0.094};
constexpr Colour plot_background{0.086, 0.106, 0.133};
constexpr Colour outside_capture{0.045, 0.055, 0.07};
constexpr Colour grid{0.18, 0.2, 0.23};
constexpr Colour text_colour{0.9, 0.93, 0.95};
constexpr Colour dim_text{0.55, 0.6, 0.65};
constexpr Colour trace{0.25, 0.73, 0.31};
constexpr Colour bus_colour{0.35, 0.65, 1.0};
constexpr Colour trigger_colour{0.97, 0.32, 0.29};
constexpr Colour cursor_colour{0.94, 0.71, 0.16};

void use(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

struct Row {
  std::string name;
  std::variant<const Signal*, const Bus*> trace;
};

/// Signals in channel order, each group bus above its members, protocol labels at the bottom.
std::vector<Row> rows_of(const Capture& capture) {
  std::vector<Row> rows;
  std::vector<const Bus*> group_of(capture.signals.size(), nullptr);  // the first group holding each signal
  for (const Bus& b : capture.buses) {
    if (b.kind != BusKind::Group) continue;
    for (const std::size_t m : b.members)
      if (group_of[m] == nullptr) group_of[m] = &b;
  }
  std::vector<bool> placed(capture.signals.size(), false);
  for (std::size_t i = 0; i < capture.signals.size(); ++i) {
    if (placed[i]) continue;
    const Bus* group = group_of[i];
    if (group == nullptr) {
      rows.push_back({channel_name(capture.signals[i]), &capture.signals[i]});
      continue;
    }
    rows.push_back({group->label, group});
    for (const std::size_t m : group->members) {
      rows.push_back({channel_name(capture.signals[m]), &capture.signals[m]});
      placed[m] = true;
    }
  }
  for (const Bus& b : capture.buses)
    if (b.kind == BusKind::Protocol) rows.push_back({b.label, &b});
  return rows;
}

std::string signed_time(long double t) {
  const auto magnitude = static_cast<Picoseconds>(std::llround(std::fabs(t)));
  std::string text = t < 0 && magnitude != 0 ? "-" : "";
  text += format_time(magnitude);
  return text;
}

/// Maps times to pixel columns of the plot.
struct Frame {
  long double left;  // time at the plot's left edge, negative before the capture start
  long double span;  // ten divisions
  Picoseconds length;

  long double time_at(int column) const { return left + span * column / plot_width; }
  double x_of(long double t) const { return label_width + static_cast<double>((t - left) * plot_width / span); }
  /// The column's times clipped to the capture, as [begin, end); absent when outside it.
  std::optional<std::pair<Picoseconds, Picoseconds>> column_times(int column) const {
    const long double t0 = std::max<long double>(time_at(column), 0);
    const long double t1 = std::min<long double>(time_at(column + 1), static_cast<long double>(length) + 1);
    if (t1 <= t0) return std::nullopt;
    return std::pair{static_cast<Picoseconds>(std::ceil(t0)), static_cast<Picoseconds>(std::ceil(t1))};
  }
};

void draw_text(cairo_t* cr, double x, double y, const std::string& text) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

double text_width(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

void draw_signal(cairo_t* cr, const Frame& frame, const Signal& signal, double top) {
  const double high = top + 7, low = top + row_height - 7;
  const auto& edges = signal.edges;
  const auto count_before = [&](Picoseconds t) {
    return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), t) - edges.begin());
  };
  const auto y_of = [&](std::size_t edges_before) {
    return signal.initial_high != (edges_before % 2 == 1) ? high : low;
  };
  use(cr, trace);
  cairo_set_line_width(cr, 1.5);
  bool drawing = false;
  for (int column = 0; column < plot_width; ++column) {
    const auto times = frame.column_times(column);
    if (!times) {
      drawing = false;
      continue;
    }
    const std::size_t first = count_before(times->first), last = count_before(times->second);
    const double x = label_width + column, mid = x + 0.5;
    if (!drawing) cairo_move_to(cr, x, y_of(first));
    drawing = true;
    if (last != first) {
      cairo_line_to(cr, mid, y_of(first));
      cairo_line_to(cr, mid, y_of(first + 1));
      if (last - first > 1) cairo_line_to(cr, mid, y_of(first));
      cairo_line_to(cr, mid, y_of(last));
    }
    cairo_line_to(cr, x + 1, y_of(last));
  }
  cairo_stroke(cr);
}

void draw_bus(cairo_t* cr, const Frame& frame, const Bus& bus, double top) {
  const double upper = top + 7, lower = top + row_height - 7, middle = top + row_height / 2.0;
  const long double view_start = std::max<long double>(frame.left, 0);
  const long double view_end = std::min<long double>(frame.left + frame.span, static_cast<long double>(frame.length));
  if (view_end <= view_start || bus.values.empty()) return;
  cairo_set_line_width(cr, 1.2);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);

  const auto later = [](long double t, const BusValue& v) { return t < static_cast<long double>(v.at); };
  auto i = static_cast<std::size_t>(std::upper_bound(bus.values.begin(), bus.values.end(), view_start, later) -
                                    bus.values.begin());
  i = i == 0 ? 0 : i - 1;
  // Runs of values too narrow to draw one by one become one filled band.
  std::optional<std::pair<double, double>> dense;
  const auto flush_dense = [&] {
    if (!dense) return;
    use(cr, bus_colour);
    cairo_rectangle(cr, dense->first, upper, std::max(1.0, dense->second - dense->first), lower - upper);
    cairo_fill(cr);
    dense.reset();
  };
  for (; i < bus.values.size() && static_cast<long double>(bus.values[i].at) < view_end; ++i) {
    const long double a = std::max<long double>(static_cast<long double>(bus.values[i].at), view_start);
    const long double b = i + 1 < bus.values.size()
                              ? std::min<long double>(static_cast<long double>(bus.values[i + 1].at), view_end)
                              : view_end;
    const double xa = frame.x_of(a), xb = frame.x_of(b);
    const bool idle = !bus.values[i].number && bus.values[i].text.empty();
    if (xb - xa < 4) {
      dense = dense ? std::pair{dense->first, xb} : std::pair{xa, xb};
      continue;
    }
    flush_dense();
    use(cr, bus_colour);
    if (idle) {
      cairo_move_to(cr, xa, middle);
      cairo_line_to(cr, xb, middle);
      cairo_stroke(cr);
      continue;
    }
    const double slant = std::min(4.0, (xb - xa) / 2);
    cairo_move_to(cr, xa, middle);
    cairo_line_to(cr, xa + slant, upper);
    cairo_line_to(cr, xb - slant, upper);
    cairo_line_to(cr, xb, middle);
    cairo_line_to(cr, xb - slant, lower);
    cairo_line_to(cr, xa + slant, lower);
    cairo_close_path(cr);
    cairo_stroke(cr);
    const std::string text = display_text(bus.values[i]);
    if (const double w = text_width(cr, text); w + 2 * slant + 4 <= xb - xa) {
      use(cr, text_colour);
      draw_text(cr, (xa + xb - w) / 2, middle + 4, text);
    }
  }
  flush_dense();
}

void draw_marker(cairo_t* cr, const Frame& frame, Picoseconds t, Colour colour, const std::string& label,
                 double bottom, bool dashed) {
  const double x = frame.x_of(static_cast<long double>(t));
  if (x < label_width || x > label_width + plot_width) return;
  use(cr, colour);
  cairo_set_line_width(cr, 1.5);
  const double dashes[] = {4, 3};
  cairo_set_dash(cr, dashes, dashed ? 2 : 0, 0);
  cairo_move_to(cr, x + 0.5, header_height);
  cairo_line_to(cr, x + 0.5, bottom);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 11);
  const double w = text_width(cr, label);
  draw_text(cr, std::min(x + 4, static_cast<double>(image_width) - w - 2), header_height - 6, label);
}

void draw(cairo_t* cr, const Capture& capture, const View& view, std::optional<Picoseconds> cursor,
          const std::vector<Row>& rows, int height) {
  const Frame frame{static_cast<long double>(view.centre) - 5.0L * view.scale, 10.0L * view.scale, capture.length};
  const double plot_bottom = header_height + static_cast<double>(rows.size()) * row_height;

  use(cr, background);
  cairo_paint(cr);
  use(cr, plot_background);
  cairo_rectangle(cr, label_width, header_height, plot_width, plot_bottom - header_height);
  cairo_fill(cr);
  use(cr, outside_capture);
  for (int column = 0; column < plot_width; ++column) {
    if (frame.column_times(column)) continue;
    cairo_rectangle(cr, label_width + column, header_height, 1, plot_bottom - header_height);
  }
  cairo_fill(cr);

  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  use(cr, grid);
  cairo_set_line_width(cr, 1);
  for (int d = 0; d <= 10; ++d) {
    const double x = label_width + d * (plot_width / 10) + 0.5;
    cairo_move_to(cr, x, header_height);
    cairo_line_to(cr, x, plot_bottom + 6);
  }
  for (std::size_t r = 0; r <= rows.size(); ++r) {
    const double y = header_height + static_cast<double>(r) * row_height + 0.5;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, label_width + plot_width, y);
  }
  cairo_stroke(cr);
  use(cr, dim_text);
  for (int d = 0; d <= 10; ++d) {
    const std::string label = signed_time(frame.left + view.scale * static_cast<long double>(d));
    const double x = label_width + d * (plot_width / 10);
    draw_text(cr, x - text_width(cr, label) / 2, plot_bottom + 20, label);
  }
  use(cr, text_colour);
  draw_text(cr, label_width, height - 10,
            format_time(view.scale) + "/div    capture " + format_time(capture.length) + "    centre " +
                format_time(view.centre));

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double top = header_height + static_cast<double>(r) * row_height;
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 12);
    use(cr, text_colour);
    draw_text(cr, 10, top + row_height / 2.0 + 4, rows[r].name);
    if (const auto* s = std::get_if<const Signal*>(&rows[r].trace)) draw_signal(cr, frame, **s, top);
    else draw_bus(cr, frame, *std::get<const Bus*>(rows[r].trace), top);
  }

  draw_marker(cr, frame, capture.trigger, trigger_colour, "T", plot_bottom, true);
  if (cursor) draw_marker(cr, frame, *cursor, cursor_colour, "CursorY " + format_time(*cursor), plot_bottom, false);
}

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::vector<unsigned char> bmp_of(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const auto row_bytes = static_cast<std::uint32_t>((width * 3 + 3) / 4 * 4);
  const std::uint32_t pixels = row_bytes * static_cast<std::uint32_t>(height);
  std::vector<unsigned char> out;
  out.reserve(54 + pixels);
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + pixels);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);
  put32(out, pixels);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int y = height - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      out.push_back(static_cast<unsigned char>(row[x] & 0xFF));
      out.push_back(static_cast<unsigned char>((row[x] >> 8) & 0xFF));
      out.push_back(static_cast<unsigned char>((row[x] >> 16) & 0xFF));
    }
    out.resize(out.size() + row_bytes - static_cast<std::uint32_t>(width) * 3, 0);
  }
  return out;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto& out = *static_cast<std::vector<unsigned char>*>(closure);
  // Nothing may be thrown through cairo's C frames.
  try {
    out.insert(out.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

std::unexpected<std::string> cairo_failure(cairo_status_t status) {
  return std::unexpected(std::string(cairo_status_to_string(status)));
}

}  // namespace

// GCC says it builds with AddressSanitizer by a macro, clang only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELKOR_SIM_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZELKOR_SIM_ADDRESS_SANITIZER)
// Fontconfig keeps its font caches for the life of the process; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

std::expected<std::vector<unsigned char>, std::string> render_waveform(const Capture& capture, const View& view,
                                                                       std::optional<Picoseconds> cursor,
                                                                       ImageFormat format) {
  const std::vector<Row> rows = rows_of(capture);
  // Computed wide, so that a count of rows beyond any image height cannot wrap into a small one.
  const std::size_t tall = header_height + std::max<std::size_t>(rows.size(), 1) * row_height + axis_height;
  const int height = static_cast<int>(std::min<std::size_t>(tall, std::numeric_limits<int>::max()));
  // Cairo's failures are sticky: a surface it could not make, and everything drawn on it, only report
  // the status, so each stage is checked before its result is used.
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, image_width, height), cairo_surface_destroy);
  if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
    return cairo_failure(status);
  const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  draw(cr.get(), capture, view, cursor, rows, height);
  cairo_surface_flush(surface.get());
  if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) return cairo_failure(status);
  if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
    return cairo_failure(status);
  if (format == ImageFormat::Bmp) return bmp_of(surface.get());
  std::vector<unsigned char> png;
  if (const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), append, &png);
      status != CAIRO_STATUS_SUCCESS)
    return cairo_failure(status);
  return png;
}

std::int32_t save_waveform_image(const Capture& capture, const View& view, std::optional<Picoseconds> cursor,
                                 const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto bytes = render_waveform(capture, view, cursor, extension == ".bmp" ? ImageFormat::Bmp : ImageFormat::Png);
  if (!bytes) return status::FileAccessError;
  const auto file = open_to_write(path);
  if (!file) return file.error().status;
  if (file->write_at(0, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
    return status::NoError;
  }
  // A partial image is no image. Only a regular file is ours to remove.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
  return status::FileAccessError;
}

}  // namespace zelkor_sim
