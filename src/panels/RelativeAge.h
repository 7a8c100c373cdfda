#pragma once

#include "core/Date.h"

#include <QString>

namespace nuvra {

// How long ago something happened, as the live panels show it beside a suggestion or a chat
// answer: "5 sec", "2 min, 5 sec", "1 hr, 3 min", "2 days, 4 hr". The two largest units that are
// not zero, whole units only; a moment in the future (a clock set back) reads as "0 sec".
QString relativeAgeText(Date since, Date now = Date::now());

} // namespace nuvra
