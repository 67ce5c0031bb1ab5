#include "app/AppComponents.h"

// Each line names a component registered with GLOBE_COMPONENT in its own .cpp file.
#define GLOBE_APP_COMPONENTS(X) \
    X(SplashSceneScript)        \
    X(EmptyScene)               \
    X(MainManager)

#define GLOBE_DECLARE(T) void GlobeRegister_##T();
GLOBE_APP_COMPONENTS(GLOBE_DECLARE)
#undef GLOBE_DECLARE

void RegisterAppComponents() {
#define GLOBE_CALL(T) GlobeRegister_##T();
    GLOBE_APP_COMPONENTS(GLOBE_CALL)
#undef GLOBE_CALL
}
