// Protection of secrets stored in settings files: AES-256-GCM under a per-installation key kept in its
// own file (mode 0600), outside the settings. Stored form: "enc:" + Base64(version 1 | nonce | data | tag).
#pragma once

#include <string>
#include <string_view>

namespace krv::tarncrypt {

constexpr std::string_view kPrefix = "enc:";

// The key file: $QUELBIX_KEY_FILE, or "quelbix/settings.key" in the user's configuration folder.
std::string KeyFilePath();

// Seals a value; the key file is created (0600, in a 0700 folder) when missing.
std::string Seal(std::string_view plain);
// Opens a sealed value (with its prefix). Fails with ETarnwickException when the key file is missing or
// unreadable, or the value was not sealed under this key or was changed.
std::string Open(std::string_view sealed);

}  // namespace krv::tarncrypt
