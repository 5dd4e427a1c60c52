#include "api.h"

namespace SyncTest {

const Api& Exports() {
  static const Api api{&VrSync, &VrSyncRates, &VrReplay, &dllMF};
  return api;
}

}  // namespace SyncTest
