#pragma once

#include <array>
#include <string>
#include <string_view>

// The names, version and addresses of the product.

inline constexpr char productName[] = "Orvalume";
inline constexpr char productVersion[] = "3.15.0";
inline constexpr char productCode[] = "OV3X";
inline constexpr char productNumber[] = "0417";

// Alternate display names for narrow host displays, longest first.
inline constexpr std::array<const char*, 12> narrowTitles {
    "Qrv Orvalume 3", "Orvalume 3", "Orvalme 3", "Orvlme 3", "Orvlm 3", "Orlm 3",
    "Orl 3", "OV 3", "Ov 3", "OV3", "OV", "O"
};

// Clipboard text that contains one of these names may hold pasted settings.
inline constexpr std::array<const char*, 1> settingsUrlNames { "orvalume" };

inline constexpr char productPageAddress[] = "https://tavrosine.example/orvalume";
inline constexpr char manualAddress[] = "https://tavrosine.example/orvalume/manual/3.15";
static_assert (std::string_view (manualAddress).starts_with (productPageAddress));

// The maker's own site, above the product page.
inline constexpr char makerSiteAddress[] = "https://tavrosine.example";
static_assert (std::string_view (productPageAddress).starts_with (makerSiteAddress));
// The maker's answers on copying and pasting settings as a URL: the preset forms' help link. The one page
// outside the product page that the product opens.
inline constexpr char copyPasteHelpAddress[] = "https://tavrosine.example/faq#copypaste";
static_assert (std::string_view (copyPasteHelpAddress).starts_with (makerSiteAddress));

// Install locations as the macOS installer lays them out; resolve them with orv::resolveInstallPath before
// opening them.
inline constexpr char textFontFile[] = "/Library/Application Support/Tavrosine/.assets/.textv.1";
inline constexpr char secondTextFontFile[] = "/Library/Application Support/Tavrosine/.assets/.text2v.1";
inline constexpr char i18nFilePath[] = "/Library/Application Support/Tavrosine/v3.15.0/0417_i18n.gz";

// Reported as the last preset recorded while no preset has been recorded.
inline constexpr char serverRecordId[] = "recTq8Lm3Zp6Hd2Vx";

// The prerelease page: the product page, "/prerelease/", the product code without its first two characters.
inline std::string prereleasePageAddress()
{
    // Appended piece by piece: GCC 12 takes the chain of temporaries for a write past the first one's bounds.
    std::string address (productPageAddress);
    address += "/prerelease/";
    address += std::string_view (productCode).substr (2);
    return address;
}
