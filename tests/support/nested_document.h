// A hand-made config.json whose one group nests groups `depth` levels deep in
// "children" (3,800 levels make about 156 KB).
#pragma once

#include <string>

inline std::string nestedGroupsDocument(int depth) {
    std::string text = R"({"partitions":[{"id":"p","name":"P","apps":[)";
    for (int level = 0; level < depth; ++level) text += R"({"type":"group","name":"g","children":[)";
    for (int level = 0; level < depth; ++level) text += "]}";
    return text + "]}]}";
}
