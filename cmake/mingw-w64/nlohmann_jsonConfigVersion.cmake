# The version of Debian's nlohmann/json headers (its version file is architecture-independent).
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
