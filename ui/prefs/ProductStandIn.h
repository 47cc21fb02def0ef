#pragma once

// Product constants the preferences need from the product definition tables. They stand here until the
// preferences link the product library; then this header gives way to the product's own definitions.

#include "KDJLanguage.h"

#include <array>
#include <string_view>

namespace productStandIn
{

// The catalogue number: the suffix of the product's own preference domain.
inline constexpr std::string_view productNumber = "0417";

// The order in which languages are offered, and searched when a stored language name is read back.
inline constexpr std::array<KDJLanguage::Language, 13> languageDisplayOrder {
    KDJLanguage::English,    KDJLanguage::Spanish,           KDJLanguage::Portuguese,
    KDJLanguage::French,     KDJLanguage::Italian,           KDJLanguage::Korean,
    KDJLanguage::Japanese,   KDJLanguage::Arabic,            KDJLanguage::Hebrew,
    KDJLanguage::ChineseSimplified, KDJLanguage::ChineseTraditional, KDJLanguage::Asemic,
    KDJLanguage::NoLanguage,
};

} // namespace productStandIn
