// What the map says about itself, in the words of the Mapsforge map writer's arguments.
#include "MapDescription.h"

namespace vellaro {

std::vector<std::pair<std::string, std::string>> osmosis_description_args(const MapDescription &d)
{
    std::vector<std::pair<std::string, std::string>> args;
    if (d.box) {
        args.push_back({"bbox=" + mapwriter::box_text(*d.box), {}});
        args.push_back({"map-start-position=" + mapwriter::point_text(d.centre), {}});
        args.push_back({"map-start-zoom=" + std::to_string(d.start_zoom), {}});
    }
    if (!d.comment.empty())
        args.push_back({"comment=", d.comment});
    return args;
}

} // namespace vellaro
