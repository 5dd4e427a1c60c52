#include "api.h"

namespace SyncTest {

const Api& Exports() {
  static const Api api{&VrSync, &VrSyncRates, &VrReplay, &VrSmallestChart, &dllMF};
  return api;
}

}  // namespace SyncTest
