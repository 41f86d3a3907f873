// The tag-mapping file of one run.

#include "TagMapping.h"

#include "Cadastre.h"
#include "TextFile.h"

#include <QDir>
#include <QTemporaryFile>

#include <cerrno>
#include <exception>
#include <system_error>

namespace vellaro {

std::string tag_mapping_content(const std::string &line_k, const std::string &line_v,
                                const std::string &point_k, const std::string &point_v,
                                MapZooms zooms)
{
    const std::string lz = "\" zoom-appear=\"" + std::to_string(zooms.outlines) + "\"/>\n";
    const std::string pz = "\" zoom-appear=\"" + std::to_string(zooms.labels) + "\"/>\n";
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<tag-mapping default-zoom-appear=\"" + std::to_string(zooms.outlines) + "\">\n";
    s += "    <ways>\n";
    s += "        <osm-tag key=\"" + line_k + "\" value=\"" + line_v + lz;
    s += "        <osm-tag key=\"highway\" value=\"residential" + lz;
    s += "        <osm-tag key=\"barrier\" value=\"fence" + lz;
    s += "        <osm-tag key=\"boundary\" value=\"administrative" + lz;
    s += "    </ways>\n";
    s += "    <pois>\n";
    s += "        <osm-tag key=\"" + point_k + "\" value=\"" + point_v + pz;
    s += "        <osm-tag key=\"name\" value=\"*" + pz;
    if (carries_land_category({point_k, point_v})) {
        for (const std::string &code : land_category_codes())
            s += "        <osm-tag key=\"" + std::string(kLandCategoryKey) + "\" value=\"" + code
                + pz;
    }
    s += "    </pois>\n";
    s += "</tag-mapping>\n";
    return s;
}

namespace {

// "⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)" for `zooms`.
std::string mapping_done_line(MapZooms zooms)
{
    return "⚙️ 매핑 생성 완료 (Line: " + std::to_string(zooms.outlines)
        + "+, Point: " + std::to_string(zooms.labels) + "+)";
}

} // namespace

RunMapping::RunMapping(std::string content)
    : content_(std::move(content))
{
    // Created under a name no other file has; written by the one convention.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vellaro-tag-mapping-XXXXXX.xml"));
    file.setAutoRemove(false);
    if (!file.open())
        throw std::system_error(EIO, std::generic_category(),
                                "임시 태그 매핑 파일을 만들 수 없습니다: "
                                    + file.errorString().toStdString());
    file_ = path_from_utf8(file.fileName().toStdString());
    file.close();
    write_text_file(file_, content_);
}

RunMapping::~RunMapping()
{
    std::error_code ignored; // a copy left in the temporary folder does no harm
    fs::remove(file_, ignored);
}

std::optional<fs::path> generate_mapping(const fs::path &mapping_file, const std::string &line_k,
                                         const std::string &line_v, const std::string &point_k,
                                         const std::string &point_v, const LogFn &log,
                                         MapZooms zooms)
{
    const std::string content = tag_mapping_content(line_k, line_v, point_k, point_v, zooms);
    try {
        write_text_file(mapping_file, content);
        log(mapping_done_line(zooms), LogTag::Info);
        return mapping_file;
    } catch (const std::exception &e) {
        log(std::string("❌ 설정 생성 실패: ") + e.what(), LogTag::Error);
    } catch (...) {
        log("❌ 설정 생성 실패: unknown error", LogTag::Error);
    }
    return std::nullopt;
}

} // namespace vellaro
