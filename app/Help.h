#pragma once
// The help file and the maker's web address.

#include "DefaultApp.h"
#include "Paths.h"

#include <string>
#include <string_view>

namespace vellaro {

inline constexpr const char *MAKER_SITE = MAKER_WEB_ADDRESS;

// The help text written when the help file is missing: nine lines.
inline constexpr std::string_view DEFAULT_HELP_TEXT
    = "[VELLARO 지적도 변환기 사용법]\n"
      "\n"
      "1. 작업 폴더: 변환할 SHP 파일들이 들어있는 폴더를 선택하세요.\n"
      "2. 데이터 입력: 인코딩(보통 cp949)과 컬럼을 확인하세요.\n"
      "3. 스타일 선택: 지도에 표시될 선과 점의 스타일을 고르세요.\n"
      "4. 자동 분할: 파일 용량이 크거나 통합된 파일인 경우 체크하세요.\n"
      "5. 실행: '지도 생성' 버튼을 누르면 변환이 시작됩니다.\n"
      "\n"
      "* 문의: " MAKER_WEB_ADDRESS "\n";

// Writes the default help text when no entry named `help_file` exists.
// Never rewrites an existing file; failures are ignored.
void ensure_help_file(const fs::path &help_file);

} // namespace vellaro
