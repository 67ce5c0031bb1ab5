#include "app/content/EarthCore.h"

std::optional<std::string> EarthCore::token;
