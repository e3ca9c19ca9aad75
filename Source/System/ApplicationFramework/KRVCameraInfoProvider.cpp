/*
 * Keeps a process-wide list of camera-info providers and joins their cameras into one vector.
 * Providers enter the list on construction, or later through registerProvider, and leave it on
 * destruction; one mutex guards these changes and the gathering.
 */
#include "ApplicationFramework/KRVCameraInfoProvider.h"

#include <algorithm>
#include <mutex>

namespace KRV {

namespace {

struct ProviderList {
  std::mutex mutex;
  std::vector<const CameraInfoProvider*> providers;
};

// Created on first use and never destroyed, so static providers of plug-ins
// and of the SDK may unregister during process exit in any order.
ProviderList& providerList() {
  static ProviderList* list = new ProviderList;
  return *list;
}

}  // namespace

CameraInfoProvider::CameraInfoProvider() { registerProvider(); }

// Leaves the object out of the list, and so unseen by gatherAll, until registerProvider is called.
CameraInfoProvider::CameraInfoProvider(DeferRegistration) {}

void CameraInfoProvider::registerProvider() {
  ProviderList& list = providerList();
  std::lock_guard<std::mutex> lock(list.mutex);
  // A second registration changes nothing, so a provider's cameras are not listed twice.
  if (std::find(list.providers.begin(), list.providers.end(), this) == list.providers.end())
    list.providers.push_back(this);
}

CameraInfoProvider::~CameraInfoProvider() { unregisterProvider(); }

void CameraInfoProvider::unregisterProvider() {
  ProviderList& list = providerList();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.providers.erase(std::remove(list.providers.begin(), list.providers.end(), this), list.providers.end());
}

std::vector<DeviceInfoAvailableCamera> CameraInfoProvider::gatherAll(const std::string& text) {
  ProviderList& list = providerList();
  // Held while the providers are asked, so none can unregister in the middle of a call. A provider
  // must not register or unregister from within gatherAvailableCameras, as this mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(list.mutex);
  std::vector<DeviceInfoAvailableCamera> cameras;
  for (const CameraInfoProvider* provider : list.providers) {
    std::vector<DeviceInfoAvailableCamera> more = provider->gatherAvailableCameras(text);
    cameras.insert(cameras.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return cameras;
}

}  // namespace KRV
