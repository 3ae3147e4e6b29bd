#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

#include "ui/clansession.h"

namespace veldmap::ui {

// The form of a Russian noun that goes with the number `n`: `one` for 1, 21, 101 ("наблюдение"),
// `few` for 2-4, 22-24 ("наблюдения"), `many` for 0, 5-20, 25-30, 111-114 ("наблюдений").
QString RussianPlural(std::uint64_t n, const char* one, const char* few, const char* many);

// How long ago a sighting of day `seen` was, on day `today` (both local calendar days):
// "сегодня", "вчера", "2 дня назад" .. "6 дней назад" within the last week, then the date as
// "17.12.2026". A day after today (a clock ahead of this one) is shown as its date.
QString SeenDayText(const QDate& seen, const QDate& today);

// The status bar's field for the newest sighting of a location: "видел anna, вчера"; `now` and
// the sighting's moment are ms since 1970, turned into local days.
QString SeenText(const ClanSeen& seen, std::int64_t now);

// "1 наблюдение ждёт отправки", "2 наблюдения ждут отправки", "5 наблюдений ждут отправки".
QString WaitingText(std::uint64_t waiting);

// The status bar's field for the clan: empty outside a clan, "Клан: подключение…" while
// joining, "Клан: NAME" in touch, "Клан: нет связи, N наблюдений ждут отправки" without a
// connection.
QString ClanStateText(const ClanStatus& status);

// How many sightings read from the clan were not fit to keep: "3 наблюдения из общей карты
// отклонены как неверные".
QString RefusedText(std::uint64_t refused);

// A moment (ms since 1970) in local time as the clan's windows show it: "17.12.2026 14:05".
QString MomentText(std::int64_t moment);

}  // namespace veldmap::ui
