#include "ui/clansession.h"

#include "ui/mapdocument.h"

namespace veldmap::ui {

ClanSession::ClanSession(MapDocument& document, QObject* parent)
    : QObject(parent), document_(document) {
  (void)document_;
}

ClanSession::~ClanSession() = default;

void ClanSession::join(const ClanConnection& connection, bool /*sendPast*/,
                       std::int64_t /*pastSeenAt*/) {
  status_ = {};
  status_.connection = connection;
  status_.link = ClanLink::kConnecting;
  emit statusChanged();
}

void ClanSession::leave() {
  status_ = {};
  emit statusChanged();
}

void ClanSession::providePassword(const QString& /*password*/) {}

const ClanStatus& ClanSession::status() const {
  return status_;
}

std::optional<ClanSeen> ClanSession::seenAt(std::int32_t /*x*/, std::int32_t /*y*/) const {
  return std::nullopt;
}

std::vector<std::uint8_t> ClanSession::ageClasses(std::int64_t /*now*/) const {
  return {};
}

std::vector<ClanNews> ClanSession::newsSince(std::int64_t /*since*/) const {
  return {};
}

}  // namespace veldmap::ui
