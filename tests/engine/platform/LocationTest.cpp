/*
 * Drives a LocationService from Stopped through Initializing to Running or Failed and back. One
 * test uses the fixed provider, which answers inside Start, so the outcome can be checked straight
 * after the call. The other uses a provider that only records its calls, and the test then plays
 * the receiver by calling Report or Fail on the recorded service. A Report or Fail counts only
 * between Start and Stop; later ones change nothing.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/core/Log.h"
#include "engine/platform/Location.h"

using namespace engine;

namespace {

// A receiver that answers when told to, the way a phone's does some time after Start.
struct LateProvider : LocationProvider {
    // The counts live outside the provider because the service destroys a provider it replaces,
    // and the last check reads them after that has happened.
    struct Calls {
        LocationService* service = nullptr;
        int starts = 0, stops = 0;
    };
    explicit LateProvider(Calls& c) : calls(c) {}
    // Nothing is reported here, so the service stays in Initializing until the test calls Report
    // or Fail through the saved pointer.
    void Start(LocationService& s) override {
        calls.service = &s;
        ++calls.starts;
    }
    void Stop() override { ++calls.stops; }
    Calls& calls;
};

TEST(LocationService, TheFixedProviderRunsWithItsPositionOrFails) {
    const struct {
        const char* name;
        bool hasProvider;
        std::optional<LocationInfo> position;
        LocationStatus status;
    } cases[] = {
        {"a configured position", true, LocationInfo{39.9, 116.4, 44, 10, 0}, LocationStatus::Running},
        {"no configured position", true, std::nullopt, LocationStatus::Failed},
        {"no provider at all", false, std::nullopt, LocationStatus::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        LocationService service;
        // Without this call the service has no provider, and Start must end in Failed with an
        // error text.
        if (c.hasProvider) service.SetProvider(std::make_unique<FixedLocationProvider>(c.position));
        EXPECT_EQ(service.status(), LocationStatus::Stopped);
        service.Start();
        EXPECT_EQ(service.status(), c.status) << ToString(service.status());
        // This has to be an ASSERT, because the lines below dereference lastData().
        ASSERT_EQ(service.lastData().has_value(), c.position.has_value());
        if (c.position) {
            EXPECT_DOUBLE_EQ(service.lastData()->latitude, 39.9);
            EXPECT_DOUBLE_EQ(service.lastData()->longitude, 116.4);
            EXPECT_DOUBLE_EQ(service.lastData()->altitude, 44);
            // 1.6e9 seconds after the Unix epoch falls in September 2020, so a zero or a small
            // counter would not pass as clock time.
            EXPECT_GT(service.lastData()->timestamp, 1.6e9) << "stamped with the time of the fix";
            EXPECT_TRUE(service.error().empty());
        } else {
            EXPECT_FALSE(service.error().empty());
            EXPECT_TRUE(log.Contains("location")) << log.Joined();
        }
        // In the failing rows this also shows that Stop leads from Failed back to Stopped.
        service.Stop();
        EXPECT_EQ(service.status(), LocationStatus::Stopped);
        EXPECT_EQ(service.lastData().has_value(), c.position.has_value()) << "the last position outlives Stop";
    }
}

TEST(LocationService, InitialisesUntilTheProviderAnswersAndIgnoresLateAnswers) {
    LocationService service;
    LateProvider::Calls calls;
    LateProvider::Calls* provider = &calls;  // outlives the provider, which the service owns
    service.SetProvider(std::make_unique<LateProvider>(calls));

    service.Start();
    service.Start();  // asking again while it starts does not start the receiver twice
    EXPECT_EQ(provider->starts, 1);
    EXPECT_EQ(service.status(), LocationStatus::Initializing);
    EXPECT_FALSE(service.lastData());

    provider->service->Report({10, 20, 0, 5, 1});
    EXPECT_EQ(service.status(), LocationStatus::Running);
    EXPECT_DOUBLE_EQ(service.lastData()->longitude, 20);

    service.Stop();
    EXPECT_EQ(provider->stops, 1);
    provider->service->Report({30, 40, 0, 5, 2});
    provider->service->Fail("lost the signal");
    EXPECT_EQ(service.status(), LocationStatus::Stopped);
    // Had the late report been taken, latitude would read 30.
    EXPECT_DOUBLE_EQ(service.lastData()->latitude, 10) << "a fix after Stop is dropped";

    // A failed start can be retried, and a new provider stops the one it replaces.
    service.Start();
    provider->service->Fail("permission refused");
    EXPECT_EQ(service.status(), LocationStatus::Failed);
    EXPECT_EQ(service.error(), "permission refused");
    service.Start();
    // The three starts are the first one, the one after Stop and the one after Fail. The repeated
    // call during Initializing added none.
    EXPECT_EQ(provider->starts, 3);
    EXPECT_EQ(service.status(), LocationStatus::Initializing);
    EXPECT_TRUE(service.error().empty());
    service.SetProvider(nullptr);
    // The first stop came from Stop(), the second from replacing a provider that was still
    // initialising.
    EXPECT_EQ(provider->stops, 2);
}

}  // namespace
