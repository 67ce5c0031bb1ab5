/*
 * Tracks the state of a location service whose positions come from a replaceable provider. Start
 * moves to Initializing and hands the service to the provider, which answers through Report or
 * Fail, possibly before its own Start returns. Report and Fail take effect only while Initializing
 * or Running, so an answer arriving after Stop changes nothing.
 */
#include "engine/platform/Location.h"

#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

const char* ToString(LocationStatus status) {
    switch (status) {
        case LocationStatus::Stopped:
            return "stopped";
        case LocationStatus::Initializing:
            return "initializing";
        case LocationStatus::Running:
            return "running";
        case LocationStatus::Failed:
            return "failed";
    }
    return "?";
}

void FixedLocationProvider::Start(LocationService& service) {
    if (!_position) {
        service.Fail("no position is configured for this device");
        return;
    }
    LocationInfo info = *_position;
    // The stored position is copied and stamped with the current time, in seconds since the system
    // clock's epoch, at each start.
    info.timestamp = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    service.Report(info);
}

void FailingLocationProvider::Start(LocationService& service) {
    service.Fail(_reason);
}

LocationService::~LocationService() {
    if (_provider && (_status == LocationStatus::Initializing || _status == LocationStatus::Running)) _provider->Stop();
}

LocationService& LocationService::Current() {
    return Engine::Current().Service<LocationService>();
}

void LocationService::SetProvider(std::unique_ptr<LocationProvider> provider) {
    // The old provider must be stopped before it is destroyed. The service ends up Stopped, so the
    // new one runs only after another Start.
    Stop();
    _provider = std::move(provider);
}

void LocationService::Start() {
    // A second Start while active does nothing; after Failed it tries again.
    if (_status == LocationStatus::Initializing || _status == LocationStatus::Running) return;
    _error.clear();
    // Set before the provider runs, because Fail and Report ignore calls made in the Stopped
    // state.
    _status = LocationStatus::Initializing;
    if (!_provider) {
        Fail("no location provider");
        return;
    }
    _provider->Start(*this);
}

void LocationService::Stop() {
    if (_provider && (_status == LocationStatus::Initializing || _status == LocationStatus::Running)) _provider->Stop();
    _status = LocationStatus::Stopped;
    _error.clear();
}

void LocationService::Report(const LocationInfo& info) {
    if (_status != LocationStatus::Initializing && _status != LocationStatus::Running) return;
    _last = info;
    _status = LocationStatus::Running;
}

void LocationService::Fail(std::string reason) {
    if (_status != LocationStatus::Initializing && _status != LocationStatus::Running) return;
    _status = LocationStatus::Failed;
    _error = std::move(reason);
    Log::Warning("location service failed: " + _error);
}

}  // namespace engine
