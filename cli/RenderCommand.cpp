// The command's picture of a map: options, drawing, the PNG file and its check.

#include "RenderCommand.h"

#include "Headless.h"
#include "PathText.h"
#include "ViewRender.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <charconv>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

namespace vellaro {

namespace {

struct RenderUsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

double parse_number(std::string_view text, const char *option)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw RenderUsageError(std::string(option) + ": 수가 아닙니다: '" + std::string(text)
                               + "'");
    return v;
}

std::pair<std::string_view, std::string_view> split_at(std::string_view s, char sep,
                                                       const char *option)
{
    const auto at = s.find(sep);
    if (at == std::string_view::npos)
        throw RenderUsageError(std::string(option) + ": '" + std::string(s) + "'의 형식이 "
                               + (sep == ',' ? "위도,경도" : "가로x세로") + "가 아닙니다");
    return {s.substr(0, at), s.substr(at + 1)};
}

struct RenderArgs
{
    std::string map, out;
    mapview::ViewWish request;
};

RenderArgs parse_render_args(const std::vector<std::string> &args)
{
    RenderArgs r;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size())
                throw RenderUsageError(a + ": 값이 없습니다");
            return args[++i];
        };
        if (a == "--zoom") {
            const double z = parse_number(value(), "--zoom");
            if (z != int(z) || z < 0 || z > mapview::kMaxViewZoom)
                throw RenderUsageError("--zoom: 0에서 20 사이의 정수여야 합니다");
            r.request.zoom = int(z);
        } else if (a == "--center") {
            const auto [lat, lon] = split_at(value(), ',', "--center");
            r.request.centre = {parse_number(lat, "--center"), parse_number(lon, "--center")};
            if (std::abs(r.request.centre->first) > 85 || std::abs(r.request.centre->second) > 180)
                throw RenderUsageError("--center: 위도는 ±85, 경도는 ±180 안이어야 합니다");
        } else if (a == "--size") {
            const auto [w, h] = split_at(value(), 'x', "--size");
            const double wd = parse_number(w, "--size"), hd = parse_number(h, "--size");
            if (wd != int(wd) || hd != int(hd) || wd < 16 || hd < 16 || wd > 8192 || hd > 8192)
                throw RenderUsageError("--size: 가로와 세로는 16에서 8192 사이의 정수여야 합니다");
            r.request.width = int(wd);
            r.request.height = int(hd);
        } else if (a.rfind("--", 0) == 0) {
            throw RenderUsageError("알 수 없는 옵션입니다: " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        throw RenderUsageError("--render에는 지도 파일과 PNG 파일을 하나씩 주어야 합니다");
    r.map = files[0];
    r.out = files[1];
    return r;
}

int draw(const RenderArgs &a)
{
    const mapview::MapSource map(path_from_utf8(a.map));
    const auto &theme = mapview::theme_for(map);
    const mapview::TileRenderer renderer(map, theme);
    const mapview::ViewRequest view = mapview::settle_view(map, a.request);
    mapview::LabelBook book;
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    mapview::ViewPicture picture = mapview::render_view(renderer, view, book, threads);
    {
        QPainter p(&picture.image);
        mapview::draw_scale_bar(p, view);
    }
    const QString out = QString::fromStdString(a.out);
    if (!picture.image.save(out, "PNG") || QImageReader(out).size() != picture.image.size()) {
        std::cerr << "vellaro-convert: ❌ 그림을 저장할 수 없습니다 (폴더가 있는지, 쓸 수 있는지 "
                     "확인하세요): "
                  << a.out << "\n";
        return 1;
    }
    std::cout << "🖼 " << a.out << ": " << view.width << "x" << view.height << ", 확대 "
              << view.zoom << ", 중심 " << view.lat << "," << view.lon << ", 지번 "
              << picture.labels.size() << "개\n";
    return 0;
}

} // namespace

bool is_render_command(const std::vector<std::string> &args)
{
    return !args.empty() && args.front() == "--render";
}

int run_render_command(const std::vector<std::string> &args)
{
    RenderArgs a;
    try {
        a = parse_render_args(args);
    } catch (const RenderUsageError &e) {
        std::cerr << "vellaro-convert: " << e.what() << "\n"
                  << "사용법: vellaro-convert --render 지도.map 그림.png [--zoom Z] "
                     "[--center 위도,경도] [--size 가로x세로]\n";
        return 2;
    }
    // The picture needs fonts, not a screen.
    if (const auto platform = headless_qt_platform();
        platform && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    // Outside a desktop session (a server, a root shell) Qt warns on standard
    // error that it has no runtime folder of the user's: it gets a private one
    // for the drawing.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    int argc = 1;
    char name[] = "vellaro-convert";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    try {
        return draw(a);
    } catch (const mapview::MapOpenError &e) {
        std::cerr << "vellaro-convert: ❌ " << e.what() << "\n";
    } catch (const mapview::ThemeError &e) {
        std::cerr << "vellaro-convert: ❌ 테마를 읽을 수 없습니다: " << e.what() << "\n";
    }
    return 1;
}

} // namespace vellaro
