#pragma once
// The device's position, as a program asks for it: Start the service, wait while it is
// initialising, then read the last position once it runs (or give up when it failed), and Stop
// it again. Where positions come from is a provider: a device's receiver on a phone, or on the
// desktop a fixed position the program was configured with.
//
// Lifetime: one service per Engine (LocationService::Current()); it owns its provider. A
// provider reports through Report / Fail, at once from Start or later, always on the main
// thread. Reports that arrive while the service is neither starting nor running are dropped.
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace engine {

enum class LocationStatus { Stopped, Initializing, Running, Failed };

const char* ToString(LocationStatus status);

struct LocationInfo {
    double latitude = 0;            // degrees, north positive
    double longitude = 0;           // degrees, east positive
    double altitude = 0;            // metres
    double horizontalAccuracy = 0;  // metres
    double timestamp = 0;           // seconds since 1970-01-01 UTC
};

class LocationService;

class LocationProvider {
public:
    virtual ~LocationProvider() = default;
    // Begins delivering positions to `service`.
    virtual void Start(LocationService& service) = 0;
    virtual void Stop() {}
};

// The desktop's provider: the position it was given, stamped with the time of each Start, or
// a failure when it was given none (a desktop has no receiver to fall back on).
class FixedLocationProvider : public LocationProvider {
public:
    explicit FixedLocationProvider(std::optional<LocationInfo> position) : _position(position) {}
    void Start(LocationService& service) override;

private:
    std::optional<LocationInfo> _position;
};

// A receiver that never gets a fix: the service stays initialising until it is stopped, as
// on a phone indoors or with the permission dialog left open.
class NeverReadyLocationProvider : public LocationProvider {
public:
    void Start(LocationService&) override {}
};

// A receiver that refuses at once, as when the user denied the permission.
class FailingLocationProvider : public LocationProvider {
public:
    explicit FailingLocationProvider(std::string reason = "location permission denied") : _reason(std::move(reason)) {}
    void Start(LocationService& service) override;

private:
    std::string _reason;
};

class LocationService {
public:
    LocationService() = default;
    ~LocationService();
    LocationService(const LocationService&) = delete;
    LocationService& operator=(const LocationService&) = delete;

    // The current engine's service.
    static LocationService& Current();

    // Replaces the provider; a running service is stopped first. Null leaves none, and the
    // next Start fails.
    void SetProvider(std::unique_ptr<LocationProvider> provider);
    bool HasProvider() const { return _provider != nullptr; }

    // Initializing until the provider reports; Failed at once without a provider. Starting a
    // service that is initialising or running changes nothing.
    void Start();
    // Stopped; the last position stays readable.
    void Stop();

    LocationStatus status() const { return _status; }
    // The newest position reported since the program began, if any.
    const std::optional<LocationInfo>& lastData() const { return _last; }
    // Why the service failed; empty unless status() is Failed.
    const std::string& error() const { return _error; }

    // For providers.
    void Report(const LocationInfo& info);
    void Fail(std::string reason);

private:
    std::unique_ptr<LocationProvider> _provider;
    LocationStatus _status = LocationStatus::Stopped;
    std::optional<LocationInfo> _last;
    std::string _error;
};

}  // namespace engine
