// An item in the form config.json holds it, for the other files of the dock that keep items.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "config/config.h"

nlohmann::json itemJson(const DockItem& item);
// The item such an object describes; none when a member has a shape config.json would not take.
std::optional<DockItem> itemFromJson(const nlohmann::json& object);
