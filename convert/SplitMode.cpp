#include "SplitMode.h"

#include "FileName.h"
#include "NumberFormat.h"
#include "RegionTable.h"
#include "SingleFile.h"
#include "Unicode.h"

#include <exception>
#include <sstream>
#include <unordered_map>

namespace vellaro {

namespace {

const char *const kGroupColumn = "__SPLIT_GROUP__";
const char *const kMissingMarker = "NULL";

void delete_companions(const fs::path &shp)
{
    for (const char *ext : {".dbf", ".shx", ".prj", ".cpg"}) {
        fs::path companion = shp;
        companion.replace_extension(ext);
        std::error_code ec;
        if (!fs::exists(companion, ec)) {
            if (ec)
                return;
            continue;
        }
        if (!fs::remove(companion, ec) || ec)
            return; // stop deleting for this file, without a word
    }
}

// Converts one input file's groups. Failures other than a group's conversion throw.
void split_one_file(const RunSettings &s, const AppPaths &paths, const RegionTable &regions,
                    const fs::path &run_mapping, RunHost &host, RunOutcome &outcome,
                    const fs::path &input, int file_index, int file_count)
{
    const LogFn log = [&host](const std::string &msg, LogTag tag) { host.log(msg, tag); };
    const GeosContext &geos = GeosContext::thread_local_instance();

    const Encoding enc = choose_encoding(input, s.enc_opt);
    FeatureTable table = read_shapefile(input, ReadOptions {enc, false, std::nullopt}, geos);

    const std::optional<std::size_t> col = table.column_index(s.split_col);
    if (!col) {
        host.log("❌ 컬럼 없음.", LogTag::Error);
        ++outcome.failed;
        return;
    }

    // Group value of every row, and the distinct values in order of first appearance.
    const std::size_t length = split_length(s.split_len_str);
    std::vector<std::size_t> row_group(table.row_count());
    std::vector<std::string> groups;
    std::unordered_map<std::string, std::size_t> group_index;
    table.columns.push_back(kGroupColumn);
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        std::string g = group_value(split_value_text(table.rows[r][*col]), length);
        auto [it, inserted] = group_index.emplace(g, groups.size());
        if (inserted)
            groups.push_back(g);
        row_group[r] = it->second;
        table.rows[r].emplace_back(std::move(g));
    }
    host.log("   -> " + std::to_string(groups.size()) + "개 구역 분할...", LogTag::Info);

    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string code = trim_table_space(groups[g]);
        if (!code.empty()) {
            std::vector<std::size_t> rows;
            for (std::size_t r = 0; r < row_group.size(); ++r)
                if (row_group[r] == g)
                    rows.push_back(r);

            const std::string region_name = regions.get_korean_name(code);
            const std::string file_name = split_file_name(code, regions);
            const fs::path split_path = paths.split_dir / path_from_utf8(file_name);
            write_shapefile(split_path, table, rows, enc, geos);

            host.set_status("변환: " + region_name);
            const bool ok = process_single_file(paths, log, split_path, paths.split_dir,
                                                run_mapping, s.enc_opt, s.sel_tag, s.sel_name,
                                                s.target_crs_code, s.line_style, s.point_style,
                                                std::nullopt, s.engine);
            if (ok) {
                delete_companions(split_path);
                ++outcome.converted;
            } else {
                host.log("      ❌ 실패: " + file_name, LogTag::Error);
                ++outcome.failed;
            }
        }
        host.set_progress(file_index * 1000 + static_cast<int>((g + 1) * 1000 / groups.size()),
                          file_count * 1000);
    }
}

} // namespace

std::string split_value_text(const Value &v)
{
    if (const auto *text = std::get_if<std::string>(&v))
        return *text;
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (const auto *d = std::get_if<double>(&v))
        return format_shortest(*d);
    return kMissingMarker;
}

std::size_t split_length(std::string_view label)
{
    if (label.find("전체") != std::string_view::npos)
        return 0;
    // First word, split at runs of white space.
    std::size_t i = 0;
    std::string word;
    while (i < label.size()) {
        std::size_t next = i;
        const char32_t c = next_code_point(label, next);
        const bool space = is_table_space(c);
        if (space && !word.empty())
            break;
        if (!space)
            word.append(label.substr(i, next - i));
        i = next;
    }
    if (word.empty())
        return 0;
    // A base-10 integer: optional sign, then ASCII digits.
    std::size_t p = 0;
    bool negative = false;
    if (word[0] == '+' || word[0] == '-') {
        negative = word[0] == '-';
        p = 1;
    }
    if (p >= word.size())
        return 0;
    std::size_t n = 0;
    for (; p < word.size(); ++p) {
        if (word[p] < '0' || word[p] > '9')
            return 0;
        n = n * 10 + static_cast<std::size_t>(word[p] - '0');
        if (n > 1000000)
            n = 1000000;
    }
    return negative ? 0 : n;
}

std::string group_value(std::string_view text, std::size_t length)
{
    if (length == 0)
        return std::string(text);
    std::size_t i = 0;
    for (std::size_t n = 0; n < length && i < text.size(); ++n)
        next_code_point(text, i);
    return std::string(text.substr(0, i));
}

std::string split_file_name(const std::string &code, const RegionTable &regions)
{
    const std::string name = regions.get_korean_name(code);
    const std::string base = name != code ? name + "_" + code : "Region_" + code;
    return safe_file_base(base) + ".shp";
}

bool is_inside_split_dir(const fs::path &dir, const fs::path &split_dir)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(split_dir, ec), ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty())
            continue; // trailing separator
        if (ai == a.end() || *ai != *bi)
            return false;
    }
    return true;
}

void run_split_mode(const RunSettings &s, const AppPaths &paths, const RegionTable &regions,
                    const fs::path &run_mapping, RunHost &host, RunOutcome &outcome)
{
    host.log("✂️ 자동 분할 시작...", LogTag::Warn);

    const fs::path dir = path_from_utf8(s.target_dir);
    if (is_inside_split_dir(dir, paths.split_dir)) {
        // Emptying the split folder would delete the input files themselves.
        host.log("❌ 작업 폴더가 분할 결과 폴더('" + path_to_utf8(paths.split_dir)
                     + "') 안에 있어 자동 분할을 할 수 없습니다. 다른 폴더를 선택하세요.",
                 LogTag::Error);
        outcome.aborted = true;
        return;
    }

    fs::remove_all(paths.split_dir);
    fs::create_directories(paths.split_dir);

    const int file_count = static_cast<int>(s.shp_files.size());
    host.set_progress(0, file_count * 1000);
    for (int i = 0; i < file_count; ++i) {
        const std::string &name = s.shp_files[static_cast<std::size_t>(i)];
        host.log("[" + std::to_string(i + 1) + "/" + std::to_string(file_count) + "] '" + name
                     + "'...",
                 LogTag::Info);
        try {
            split_one_file(s, paths, regions, run_mapping, host, outcome,
                           dir / path_from_utf8(name), i, file_count);
        } catch (const std::exception &e) {
            host.log(std::string("❌ 오류: ") + e.what(), LogTag::Error);
            ++outcome.failed;
        }
        host.set_progress((i + 1) * 1000, file_count * 1000);
    }

    host.log("\n🎉 완료! '" + path_to_utf8(fs::absolute(paths.split_dir)) + "' 확인.", LogTag::Info);
    host.show_info("완료", "작업 완료!");
}

} // namespace vellaro
