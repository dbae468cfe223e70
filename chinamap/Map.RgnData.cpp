// The ids and names of the six big regions, and the helpers that turn the generated arrays
// into lists of code prefixes and outline points.
#include "chinamap/Map.RgnData.h"

namespace kv {

const int TCnRgnData::CnRgnIDs[RgnCount] = {1, 2, 3, 4, 5, 6};
const char* const TCnRgnData::CnRgnNames[RgnCount] = {"华北", "东北", "华东", "中南", "西南", "西北"};

QList<int> TRgnData::Build_IDCards(const int* Source, int High) {
    QList<int> result;
    result.reserve(High + 1);
    for (int i = 0; i <= High; ++i)
        result.append(Source[i]);
    return result;
}

QList<QPoint> TRgnData::Build_RgnPoint(const int* Source, int High) {
    QList<QPoint> result;
    result.reserve(High + 1);
    for (int i = 0; i <= High; ++i)
        result.append(QPoint(Source[2 * i], Source[2 * i + 1]));
    return result;
}

} // namespace kv
