#pragma once
// The help file and the maker's web address.

#include "DefaultApp.h"
#include "Paths.h"

#include <string>
#include <string_view>

namespace vellaro {

inline constexpr const char *MAKER_SITE = MAKER_WEB_ADDRESS;

// The help text written when the help file is missing: what the window
// does, what each style looks like in the common themes (from the option
// tables), and how a map and its theme get onto a phone.
std::string default_help_text();

// The help text that earlier versions wrote; a file that still holds exactly
// this (the user never edited it) is brought up to date.
inline constexpr std::string_view EARLIER_HELP_TEXT
    = "[VELLARO 지적도 변환기 사용법]\n"
      "\n"
      "1. 작업 폴더: 변환할 SHP 파일들이 들어있는 폴더를 선택하세요.\n"
      "2. 데이터 입력: 인코딩(보통 cp949)과 컬럼을 확인하세요.\n"
      "3. 스타일 선택: 지도에 표시될 선과 점의 스타일을 고르세요.\n"
      "4. 자동 분할: 파일 용량이 크거나 통합된 파일인 경우 체크하세요.\n"
      "5. 실행: '지도 생성' 버튼을 누르면 변환이 시작됩니다.\n"
      "\n"
      "* 문의: " MAKER_WEB_ADDRESS "\n";

// The help text of the version before this one, word for word.
inline constexpr std::string_view EARLIER_HELP_TEXT_2
    = "[VELLARO 지적도 변환기 사용법]\n"
      "\n"
      "1. 작업 폴더: '📂 찾기'를 누르거나 폴더(또는 .shp, .zip 파일)를 창에 끌어다 놓으세요.\n"
      "   폴더 안의 모든 .shp 파일을 변환합니다. 받은 zip 파일(연속지적도 등)은 풀지 않고\n"
      "   그대로 읽으며, 지도는 zip 옆에 있는 .shp처럼 이름 짓고 놓습니다.\n"
      "   마지막 폴더와 설정은 다음에도 남습니다.\n"
      "2. 데이터 입력: 인코딩(보통 Auto 또는 cp949)과 컬럼을 확인하세요.\n"
      "   Name 컬럼(예: JIBUN)의 값이 필지 이름(지번)으로 지도에 표시됩니다.\n"
      "   파일마다 컬럼이 다르면 파일마다 제 컬럼을 쓰고, 폴더를 고를 때 로그에 알립니다.\n"
      "   컬럼을 직접 고르면 모든 파일에 쓰며, 그 컬럼이 없는 파일은 실패합니다.\n"
      "   지번 없는 지도를 만들려면 Name 컬럼에서 '(없음: 지번 없이)'를 고르세요.\n"
      "3. 스타일 선택: 지도에 표시될 선과 점의 스타일, 좌표계, 지도 엔진을 고르세요.\n"
      "   - 좌표계: '자동 감지'는 .prj 파일의 좌표계를 씁니다. 한국 자료에 흔한 좌표계:\n"
      "     EPSG:5186 (중부원점 2010) 연속지적도, EPSG:5174 (중부원점) 옛 지적도,\n"
      "     EPSG:5179 (UTM-K) 도로명주소·행정구역 자료, EPSG:4326 경위도(GPS).\n"
      "     .prj가 없거나 지도가 엉뚱한 곳에 나온다고 로그가 알리면 좌표계를 골라 주세요.\n"
      "   - 엔진: '내장'(기본값)은 빠르고 메모리를 적게 씁니다. 'Osmosis'는 프로그램 폴더에\n"
      "     osmosis-0.48.3과 java8 폴더가 있을 때 쓸 수 있으며, '메모리'는 Osmosis에만 쓰입니다.\n"
      "4. 자동 분할: 전국·시도 단위로 합쳐진 파일은 지역 코드 컬럼으로 시/군/구(5자리)\n"
      "   또는 도(2자리)마다 지도를 따로 만듭니다.\n"
      "5. 실행: '🚀 지도 생성'을 누르면 변환이 시작됩니다. 실행 중에는 설정이 잠기고,\n"
      "   '⏹ 중지'로 언제든 멈출 수 있습니다(만들던 지도는 지워집니다).\n"
      "   아래 상태 줄에 지금 변환하는 파일, 경과 시간과 남은 시간이 나옵니다.\n"
      "\n"
      "[지도가 만들어지는 곳]\n"
      "- 일반 모드: 셰이프파일이 있는 작업 폴더에 '{파일 이름}.map' (지역 코드가 든\n"
      "  이름은 '{지역 이름}_{코드}.map').\n"
      "- 자동 분할: split_result 폴더에 '{지역 이름}_{코드}.map'. 분할할 때마다 이전\n"
      "  결과는 휴지통으로 옮겨집니다.\n"
      "- 끝나면 '📂 결과 폴더 열기'로 지도가 있는 폴더를 엽니다. 실패한 파일이 있으면\n"
      "  로그에 그 이유와 할 일이 나옵니다.\n"
      "\n"
      "[휴대폰 지도 앱으로 옮기기]\n"
      "- .map 파일을 USB 케이블, 클라우드 드라이브 등으로 휴대폰에 복사하세요.\n"
      "- Mapsforge 지도를 여는 앱(OruxMaps, Locus Map, Cruiser 등)의 오프라인 지도\n"
      "  폴더에 넣거나(OruxMaps: oruxmaps/mapfiles) 앱의 지도 불러오기로 여세요.\n"
      "- 필지 경계는 줌 13부터, 지번은 줌 16부터 보입니다.\n"
      "\n"
      "* 문의: " MAKER_WEB_ADDRESS "\n";

// Writes the default help text when no entry named `help_file` exists, or
// when the file holds an earlier default text unedited. Never rewrites a
// file the user has changed; failures are ignored.
void ensure_help_file(const fs::path &help_file);

} // namespace vellaro
