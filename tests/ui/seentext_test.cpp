// The clan's texts in the status bar: who saw a location and how long ago, what waits, what was
// refused, with the Russian plural forms.
#include "ui/seentext.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace veldmap::ui {
namespace {

struct PluralCase {
  std::uint64_t n;
  const char* word;
};

class PluralTest : public testing::TestWithParam<PluralCase> {};

// Passes the three forms in the order that RussianPlural takes them: for one, for two to four, and
// for the rest.
TEST_P(PluralTest, TakesTheFormOfTheLastDigits) {
  EXPECT_EQ(RussianPlural(GetParam().n, "наблюдение", "наблюдения", "наблюдений"),
            QString::fromUtf8(GetParam().word));
}

// The last two digits are looked at before the last one: 21 ends in 1 and takes the first form,
// but 11 and 111 take the third. In the same way 22 and 1004 take the second form, while 12, 14
// and 112 don't. Zero takes the third.
INSTANTIATE_TEST_SUITE_P(Numbers, PluralTest,
                         testing::Values(PluralCase{0, "наблюдений"}, PluralCase{1, "наблюдение"},
                                         PluralCase{2, "наблюдения"}, PluralCase{4, "наблюдения"},
                                         PluralCase{5, "наблюдений"}, PluralCase{10, "наблюдений"},
                                         PluralCase{11, "наблюдений"}, PluralCase{12, "наблюдений"},
                                         PluralCase{14, "наблюдений"}, PluralCase{21, "наблюдение"},
                                         PluralCase{22, "наблюдения"}, PluralCase{25, "наблюдений"},
                                         PluralCase{101, "наблюдение"},
                                         PluralCase{111, "наблюдений"},
                                         PluralCase{112, "наблюдений"},
                                         PluralCase{1004, "наблюдения"}));

// Today is part of the case, so the results don't depend on the day the tests run.
struct DayCase {
  QDate seen;
  QDate today;
  const char* text;
};

class SeenDayTest : public testing::TestWithParam<DayCase> {};

TEST_P(SeenDayTest, SaysHowLongAgo) {
  EXPECT_EQ(SeenDayText(GetParam().seen, GetParam().today), QString::fromUtf8(GetParam().text));
}

// Counted back from the 17th, the 11th is 6 days ago and still in words, while the 10th is 7 days
// ago and gives the date.
INSTANTIATE_TEST_SUITE_P(
    Days, SeenDayTest,
    testing::Values(DayCase{QDate(2026, 12, 17), QDate(2026, 12, 17), "сегодня"},
                    DayCase{QDate(2026, 12, 16), QDate(2026, 12, 17), "вчера"},
                    // Across a year's end, by calendar days.
                    DayCase{QDate(2026, 12, 31), QDate(2027, 1, 1), "вчера"},
                    DayCase{QDate(2026, 12, 15), QDate(2026, 12, 17), "2 дня назад"},
                    DayCase{QDate(2026, 12, 13), QDate(2026, 12, 17), "4 дня назад"},
                    DayCase{QDate(2026, 12, 12), QDate(2026, 12, 17), "5 дней назад"},
                    DayCase{QDate(2026, 12, 11), QDate(2026, 12, 17), "6 дней назад"},
                    // A week and more: the date.
                    DayCase{QDate(2026, 12, 10), QDate(2026, 12, 17), "10.12.2026"},
                    DayCase{QDate(2025, 1, 2), QDate(2026, 12, 17), "02.01.2025"},
                    // A clock ahead of this one: the date, never "-1 дней назад".
                    DayCase{QDate(2026, 12, 18), QDate(2026, 12, 17), "18.12.2026"}));

TEST(SeenText, CountsLocalCalendarDaysNotHours) {
  // Late yesterday evening is "вчера" early this morning, though less than a day ago.
  const QDateTime evening(QDate(2026, 12, 16), QTime(23, 50));
  // Only 20 minutes after the evening above, but on the next calendar day. A QDateTime built
  // without a zone is in local time, matching the local days that are counted.
  const QDateTime morning(QDate(2026, 12, 17), QTime(0, 10));
  EXPECT_EQ(
      SeenText({QStringLiteral("anna"), evening.toMSecsSinceEpoch()}, morning.toMSecsSinceEpoch()),
      QStringLiteral("видел anna, вчера"));
  // The opposite case: 23 hours and 54 minutes lie between the two times, yet both are on the
  // 17th.
  const QDateTime dawn(QDate(2026, 12, 17), QTime(0, 5));
  EXPECT_EQ(SeenText({QStringLiteral("Борис"), dawn.toMSecsSinceEpoch()},
                     QDateTime(QDate(2026, 12, 17), QTime(23, 59)).toMSecsSinceEpoch()),
            QStringLiteral("видел Борис, сегодня"));
}

TEST(ClanStateText, FollowsTheLink) {
  ClanStatus status;
  // A status with no connection set gives no text at all.
  EXPECT_EQ(ClanStateText(status), QString());
  status.connection = {QStringLiteral("/maps/clan.db"), QStringLiteral("anna")};
  status.link = ClanLink::kConnecting;
  EXPECT_EQ(ClanStateText(status), QStringLiteral("Клан: подключение…"));
  status.link = ClanLink::kConnected;
  // Stays set through the next two checks: while connected the count isn't shown, and once the
  // link is lost the same 3 appears.
  status.waiting = 3;
  EXPECT_EQ(ClanStateText(status), QStringLiteral("Клан: anna"));
  status.link = ClanLink::kLost;
  EXPECT_EQ(ClanStateText(status), QStringLiteral("Клан: нет связи, 3 наблюдения ждут отправки"));
  // Zero waiting doesn't shorten the text; the count is still written out.
  status.waiting = 0;
  EXPECT_EQ(ClanStateText(status), QStringLiteral("Клан: нет связи, 0 наблюдений ждут отправки"));
}

TEST(ClanCountTexts, AgreeWithTheirNumber) {
  // The verb agrees as well as the noun: 1 and 21 take "ждёт", while 11 and 1000 take "ждут".
  EXPECT_EQ(WaitingText(1), QStringLiteral("1 наблюдение ждёт отправки"));
  EXPECT_EQ(WaitingText(21), QStringLiteral("21 наблюдение ждёт отправки"));
  EXPECT_EQ(WaitingText(11), QStringLiteral("11 наблюдений ждут отправки"));
  EXPECT_EQ(WaitingText(1000), QStringLiteral("1000 наблюдений ждут отправки"));
  // Here the participle and the adjective change with the number too: singular for 1, plural for 3
  // and 12, whose nouns differ.
  EXPECT_EQ(RefusedText(1), QStringLiteral("1 наблюдение из общей карты отклонено как неверное"));
  EXPECT_EQ(RefusedText(3), QStringLiteral("3 наблюдения из общей карты отклонены как неверные"));
  EXPECT_EQ(RefusedText(12), QStringLiteral("12 наблюдений из общей карты отклонены как неверные"));
}

}  // namespace
}  // namespace veldmap::ui
