// What the window and the command do alike before a run: region table, folder scan, proposed
// columns.

#include "FrontEnd.h"

#include "RegionTable.h"

#include <algorithm>

namespace vellaro {

namespace {

using ProposalField = std::optional<std::string> FileProposal::*;

// The value most files propose, the first file's among equals; with
// `none_counts`, proposing nothing counts as a value of its own.
std::optional<std::string> most_proposed(const std::vector<FileProposal> &files,
                                         ProposalField field, bool none_counts)
{
    std::vector<std::pair<std::optional<std::string>, int>> counts; // in order of first appearance
    for (const FileProposal &f : files) {
        const std::optional<std::string> &v = f.*field;
        // An empty optional is a countable value like any other. For A1, none, none the result is
        // none with two votes against one; without none_counts it is A1.
        if (!v && !none_counts)
            continue;
        const auto it = std::find_if(counts.begin(), counts.end(),
                                     [&](const auto &c) { return c.first == v; });
        if (it == counts.end())
            counts.emplace_back(v, 1);
        else
            ++it->second;
    }
    const auto best
        = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
              return a.second < b.second; // the first of equals stays
          });
    // Empty both when nothing was counted and when "none" itself won the vote; callers cannot tell
    // the two apart.
    return best == counts.end() ? std::nullopt : best->first;
}

// Keeps only files that propose a column of their own which is not the folder's. A file that
// proposes nothing gets no entry, and column_of then gives it the folder's choice.
ColumnOfFile differing(const std::vector<FileProposal> &files, ProposalField field,
                       const std::optional<std::string> &folder_choice)
{
    ColumnOfFile out;
    for (const FileProposal &f : files)
        if (const std::optional<std::string> &own = f.*field; own && own != folder_choice)
            out.emplace(f.file, *own);
    return out;
}

std::string listed(const std::vector<std::string> &columns)
{
    std::string out;
    for (const std::string &c : columns)
        out += (out.empty() ? "" : ", ") + c;
    return out.empty() ? "(없음)" : out;
}

// Exact, case-sensitive match, unlike the detection, which upper-cases names first: a file with
// "jibun" does not have the column "JIBUN".
bool has_column(const FileProposal &f, const std::string &column)
{
    const std::vector<std::string> &cols = f.reading.columns;
    return std::find(cols.begin(), cols.end(), column) != cols.end();
}

// "Name 컬럼 'JIBUN', 분할 기준 'A1'": what a file takes.
std::string uses(const std::optional<std::string> &name, const std::optional<std::string> &split)
{
    std::string out = name ? "Name 컬럼 '" + *name + "'" : "Name 컬럼 없음 (지번 없이)";
    if (split)
        out += ", 분할 기준 '" + *split + "'";
    return out;
}

// The file's own entry wins over the folder's choice. The result may be a column the file lacks,
// so proposal_differences checks it with has_column.
std::optional<std::string> column_of(const ColumnOfFile &of, const std::string &file,
                                     const std::optional<std::string> &folder_choice)
{
    const auto it = of.find(file);
    return it != of.end() ? std::optional<std::string>(it->second) : folder_choice;
}

} // namespace

void load_region_table(const AppPaths &paths, RegionTable &regions, const LogFn &log)
{
    // Must come before the load, which reads the file this step creates when it is absent.
    ensure_sigungu_file(paths.sigungu_file);
    load_sigungu_dict(paths.sigungu_file, regions, log);
}

std::vector<std::string> list_working_folder(const fs::path &dir, const LogFn &log)
{
    std::vector<std::string> files = list_shapefiles(dir);
    log("📂 선택: " + std::to_string(files.size()) + "개 파일", LogTag::Info);
    return files;
}

std::optional<ColumnProposal>
propose_columns(const fs::path &dir, const std::vector<std::string> &shp_files, const LogFn &log)
{
    ColumnProposal p;
    for (const std::string &file : shp_files) {
        FileProposal f;
        f.file = file;
        try {
            // Only the reading is guarded. A file that fails goes into `unreadable` and not into
            // `files`, so it has no vote and adds no columns.
            f.reading = read_columns(dir / path_from_utf8(file));
        } catch (const std::exception &e) {
            // Column detection is a convenience: a file it cannot read proposes nothing.
            p.unreadable.emplace_back(file, e.what());
            continue;
        }
        f.tag_column = find_default_column(f.reading.columns, TAG_COLUMN_SET);
        f.name_column = find_default_column(f.reading.columns, NAME_COLUMN_SET);
        f.split_column = find_default_column(f.reading.columns, SPLIT_COLUMN_SET);
        // Union of the columns without duplicates, in order of first appearance: A, B from one
        // file and B, C from the next give A, B, C.
        for (const std::string &c : f.reading.columns)
            if (std::find(p.reading.columns.begin(), p.reading.columns.end(), c)
                == p.reading.columns.end())
                p.reading.columns.push_back(c);
        // Moves `f` away, so everything that reads it has to stand above.
        p.files.push_back(std::move(f));
    }
    // Also guards the front() below, which needs at least one file that was read.
    if (p.files.empty())
        return std::nullopt;
    p.reading.encoding = p.files.front().reading.encoding;
    // For tag and name a single proposal beats any number of files without one; only for the split
    // column can "none" win, which leaves split mode off.
    p.tag_column = most_proposed(p.files, &FileProposal::tag_column, false);
    p.name_column = most_proposed(p.files, &FileProposal::name_column, false);
    p.split_column = most_proposed(p.files, &FileProposal::split_column, true);
    // Compares against the folder's choices, so these have to be settled first.
    p.name_columns = differing(p.files, &FileProposal::name_column, p.name_column);
    // Without a folder split the map stays empty even if some files proposed one: with A1, none,
    // none, the first file is not split either.
    if (p.split_column)
        p.split_columns = differing(p.files, &FileProposal::split_column, p.split_column);

    if (p.split_column)
        log("✅ 자동분할 기준: " + *p.split_column, LogTag::Info);
    log("✅ 컬럼 로드 (" + std::string(encoding_label(p.reading.encoding)) + ")", LogTag::Info);
    // Reads the finished proposal, so it comes after both per-file maps are filled.
    const std::vector<std::string> differences = proposal_differences(p);
    if (!differences.empty()) {
        std::string text;
        for (const std::string &line : differences)
            text += (text.empty() ? "" : "\n") + line;
        // The lines are joined into one text, so the whole warning is a single log entry.
        log(text, LogTag::Warn);
    }
    return p;
}

std::vector<std::string> proposal_differences(const ColumnProposal &p)
{
    std::vector<std::string> lines;
    std::size_t alike = 0;
    for (const FileProposal &f : p.files) {
        const std::optional<std::string> name = column_of(p.name_columns, f.file, p.name_column);
        // The folder's choice switches splitting on or off for every file; a per-file entry counts
        // only when it is on.
        const std::optional<std::string> split
            = p.split_column ? column_of(p.split_columns, f.file, p.split_column) : std::nullopt;
        // A file's own proposal is one of its columns, so what is missing here is a column taken
        // over from the folder. With folder choices NAME and A1, a file holding only A1 is
        // reported for 'NAME', while one with JIBUN and A1 gets its own line of columns used.
        std::string missing;
        for (const std::optional<std::string> &c : {name, split})
            if (c && !has_column(f, *c))
                missing += (missing.empty() ? "'" : ", '") + *c + "'";
        if (!missing.empty())
            lines.push_back("   · " + f.file + ": " + missing
                            + " 컬럼이 없어 변환하면 실패합니다 (이 파일의 컬럼: "
                            + listed(f.reading.columns) + ")");
        else if (p.name_columns.count(f.file) || p.split_columns.count(f.file))
            lines.push_back("   · " + f.file + ": " + uses(name, split));
        else
            ++alike;
    }
    for (const auto &[file, why] : p.unreadable)
        lines.push_back(
            std::string("   · ").append(file).append(": 컬럼을 읽을 수 없습니다 — ").append(why));
    // No line so far means that all files agree and were readable; the empty result keeps
    // propose_columns from warning.
    if (lines.empty())
        return lines;
    // Files that simply follow the folder are summed up in one line, and only once there is a
    // difference to set them against.
    if (alike > 0)
        lines.push_back("   · 나머지 " + std::to_string(alike)
                        + "개 파일: " + uses(p.name_column, p.split_column));
    lines.insert(
        lines.begin(),
        "⚠️ 파일마다 컬럼이 다릅니다. 파일마다 다음 컬럼을 씁니다:");
    lines.push_back("   Name 컬럼이나 분할 기준을 직접 바꾸면 모든 파일에 그 컬럼을 씁니다.");
    return lines;
}

} // namespace vellaro
