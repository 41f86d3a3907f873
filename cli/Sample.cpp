// vellaro-convert --sample: the sample shapefiles written, checked and announced.

#include "Sample.h"

#include "Fixtures.h"

#include <iostream>
#include <stdexcept>

namespace vellaro {

int write_sample_command(const std::string &folder)
{
    try {
        const std::vector<fs::path> files = fixtures::write_sample_folder(path_from_utf8(folder));
        for (const fs::path &shp : files) {
            std::error_code ec;
            if (!fs::is_regular_file(shp, ec) || fs::file_size(shp, ec) == 0 || ec)
                throw std::runtime_error(path_to_utf8(shp.filename())
                                         + " 파일이 만들어지지 않았습니다");
        }
        std::cout << "예제 셰이프파일 " << files.size() << "개를 만들었습니다: " << folder << "\n"
                  << "변환해 보세요: vellaro-convert '" << folder << "'\n";
        return 0;
    } catch (const std::exception &e) {
        std::cerr
            << "vellaro-convert: 예제 폴더를 만들 수 없습니다: " << folder << ": " << e.what()
            << "\n쓸 수 있는 폴더를 지정하세요 (예: vellaro-convert --sample ~/vellaro-예제).\n";
        return 1;
    }
}

} // namespace vellaro
