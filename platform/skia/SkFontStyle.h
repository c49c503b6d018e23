/*
 * Holds a font request's weight, width and slant as a small value type usable at compile time.
 * Weight and width are clamped as they are stored, so the accessors return in-range numbers
 * whatever the caller passed. Equality compares those stored numbers, not the original arguments.
 */
#pragma once

/** Weight (100..1000), width (1..9) and slant of a font request. */
class SkFontStyle
{
public:
    enum Weight
    {
        kInvisible_Weight = 0,
        kThin_Weight = 100,
        kExtraLight_Weight = 200,
        kLight_Weight = 300,
        kNormal_Weight = 400,
        kMedium_Weight = 500,
        kSemiBold_Weight = 600,
        kBold_Weight = 700,
        kExtraBold_Weight = 800,
        kBlack_Weight = 900,
        kExtraBlack_Weight = 1000
    };

    enum Width
    {
        kUltraCondensed_Width = 1,
        kExtraCondensed_Width = 2,
        kCondensed_Width = 3,
        kSemiCondensed_Width = 4,
        kNormal_Width = 5,
        kSemiExpanded_Width = 6,
        kExpanded_Width = 7,
        kExtraExpanded_Width = 8,
        kUltraExpanded_Width = 9
    };

    enum Slant
    {
        kUpright_Slant,
        kItalic_Slant,
        kOblique_Slant
    };

    constexpr SkFontStyle() = default;
    /* Out-of-range numbers are clamped, not rejected: weight 1200 is stored as 1000 and width 0 as
       1. The lower weight limit is 0, so kInvisible_Weight is kept as it is. The slant is stored
       unchecked. */
    constexpr SkFontStyle (int weightValue, int widthValue, Slant slantValue)
        : weightV (weightValue < 0 ? 0 : (weightValue > 1000 ? 1000 : weightValue)),
          widthV (widthValue < 1 ? 1 : (widthValue > 9 ? 9 : widthValue)),
          slantV (slantValue)
    {
    }

    /* Empty braces pick the default constructor, so the member initialisers supply 400, 5 and
       upright. */
    static constexpr SkFontStyle Normal() { return {}; }
    static constexpr SkFontStyle Bold() { return { kBold_Weight, kNormal_Width, kUpright_Slant }; }
    static constexpr SkFontStyle Italic() { return { kNormal_Weight, kNormal_Width, kItalic_Slant }; }
    static constexpr SkFontStyle BoldItalic() { return { kBold_Weight, kNormal_Width, kItalic_Slant }; }

    constexpr int weight() const noexcept { return weightV; }
    constexpr int width() const noexcept { return widthV; }
    constexpr Slant slant() const noexcept { return slantV; }

    friend constexpr bool operator== (const SkFontStyle&, const SkFontStyle&) = default;

private:
    int weightV = kNormal_Weight;
    int widthV = kNormal_Width;
    Slant slantV = kUpright_Slant;
};
