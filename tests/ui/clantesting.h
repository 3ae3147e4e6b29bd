#pragma once

// Players of one clan in one test program: each a document with its session, its own per-user
// data folder (so its own device id and queue), as two programs side by side would be.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clan/mapsightings.h"
#include "clan/store.h"
#include "clan/view.h"
#include "model/mapcontent.h"
#include "ui/clansession.h"
#include "ui/mapdocument.h"

namespace veldmap::ui::testing {

struct ClanPlayer {
  explicit ClanPlayer(const QString& folder = QString()) {
    if (folder.isEmpty()) {
      own = std::make_unique<QTemporaryDir>();
      data = own->path();
    } else {
      data = folder;
    }
    session.setDataFolder(data);
  }
  void Join(const std::string& store, const QString& player, bool sendPast = false,
            std::int64_t pastSeenAt = 0) {
    session.join({QString::fromStdString(store), player}, sendPast, pastSeenAt);
  }

  std::unique_ptr<QTemporaryDir> own;
  QString data;
  MapDocument document;
  ClanSession session{document};
};

// Runs the window's events until `done` holds or `timeoutMs` passes; true when it held.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (done()) return true;
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(5);
  }
}

// The clan's view as the store keeps it.
inline clan::ClanView StoreView(const std::string& store) {
  Message error;
  std::unique_ptr<clan::Store> opened = clan::OpenStore(store, clan::OpenMode::kExisting, error);
  EXPECT_TRUE(opened) << (error ? *error : "");
  clan::ClanView view;
  clan::SkipCount skipped;
  if (opened) {
    EXPECT_FALSE(opened->ReadView(view, skipped));
  }
  return view;
}

// True when the player's map holds what `clan pull` makes of it: the store's view laid over.
inline bool HoldsThePull(const ClanPlayer& player, const clan::ClanView& view) {
  TMap pulled;
  CopyContent(player.document.map(), pulled);
  clan::LayOver(view, pulled);
  return SameContent(pulled, player.document.map());
}

// Every player sent everything and holds the store's view laid over its map.
inline bool Converged(const std::vector<ClanPlayer*>& players, const std::string& store) {
  for (ClanPlayer* p : players) {
    if (!p->session.waitSent(0)) return false;
  }
  const clan::ClanView view = StoreView(store);
  for (ClanPlayer* p : players) {
    p->session.applyNow();
    if (!HoldsThePull(*p, view)) return false;
  }
  return true;
}

}  // namespace veldmap::ui::testing
