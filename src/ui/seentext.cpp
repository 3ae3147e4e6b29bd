/*
 * Words sightings, counts and the clan connection as short Russian texts. Counted phrases get
 * their noun and verb forms from RussianPlural, and moments in ms since 1970 become local dates or
 * times before they are shown. The functions keep no state, so the caller passes in the current
 * time or day where a text depends on it.
 */
#include "ui/seentext.h"

#include <QDateTime>

namespace veldmap::ui {

QString RussianPlural(std::uint64_t n, const char* one, const char* few, const char* many) {
  const std::uint64_t lastTwo = n % 100;
  const std::uint64_t last = n % 10;
  // Must come before the tests of the last digit: 112 ends in 2 but takes `many`, while 22 goes on
  // to `few`.
  if (lastTwo >= 11 && lastTwo <= 14) return QString::fromUtf8(many);
  if (last == 1) return QString::fromUtf8(one);
  if (last >= 2 && last <= 4) return QString::fromUtf8(few);
  return QString::fromUtf8(many);
}

QString SeenDayText(const QDate& seen, const QDate& today) {
  const qint64 days = seen.daysTo(today);
  if (days == 0) return QStringLiteral("сегодня");
  if (days == 1) return QStringLiteral("вчера");
  // The last week: today and the six days before it.
  if (days >= 2 && days <= 6) {
    return QStringLiteral("%1 %2 назад")
        .arg(days)
        .arg(RussianPlural(static_cast<std::uint64_t>(days), "день", "дня", "дней"));
  }
  return seen.toString(QStringLiteral("dd.MM.yyyy"));
}

QString SeenText(const ClanSeen& seen, std::int64_t now) {
  // Both moments are cut to calendar days before they are compared, so at 00:10 a sighting from
  // 23:50 already reads as yesterday.
  const QDate day = QDateTime::fromMSecsSinceEpoch(seen.seenAt).date();
  const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
  // One arg() call fills both places, so a "%2" inside a player name is left as it is.
  return QStringLiteral("видел %1, %2").arg(seen.player, SeenDayText(day, today));
}

QString WaitingText(std::uint64_t waiting) {
  return QStringLiteral("%1 %2 %3 отправки")
      .arg(waiting)
      .arg(RussianPlural(waiting, "наблюдение", "наблюдения", "наблюдений"))
      .arg(RussianPlural(waiting, "ждёт", "ждут", "ждут"));
}

QString ClanStateText(const ClanStatus& status) {
  switch (status.link) {
    case ClanLink::kOff:
      return {};
    case ClanLink::kConnecting:
      return QStringLiteral("Клан: подключение…");
    case ClanLink::kConnected:
      return QStringLiteral("Клан: ") + status.connection.player;
    case ClanLink::kLost:
      return QStringLiteral("Клан: нет связи, ") + WaitingText(status.waiting);
  }
  // Reached only by a link value that none of the cases names.
  return {};
}

QString RefusedText(std::uint64_t refused) {
  return QStringLiteral("%1 %2 из общей карты %3")
      .arg(refused)
      .arg(RussianPlural(refused, "наблюдение", "наблюдения", "наблюдений"))
      .arg(RussianPlural(refused, "отклонено как неверное", "отклонены как неверные",
                         "отклонены как неверные"));
}

QString MomentText(std::int64_t moment) {
  return QDateTime::fromMSecsSinceEpoch(moment).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

}  // namespace veldmap::ui
