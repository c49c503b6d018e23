#pragma once

/** exp (x) at compile time, for constants the design gives as exponentials: for x < 0
    exp (x + 1) / e (so the series only ever sees x >= 0), else the Taylor series summed
    until a term no longer moves the sum by more than 2^-52 (1 outright when x + 1 is 1
    to within 2^-52). */
constexpr double constexprExp (double x) noexcept
{
    constexpr double e = 2.718281828459045;
    constexpr double epsilon = 2.220446049250313e-16; // 2^-52
    if (x < 0.0)
        return constexprExp (x + 1.0) / e;
    const double d = 1.0 - (x + 1.0);
    if ((d < 0.0 ? -d : d) <= epsilon)
        return 1.0;
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 1000; ++k)
    {
        term *= x / k;
        const double next = sum + term;
        const double change = next - sum;
        sum = next;
        if ((change < 0.0 ? -change : change) <= epsilon)
            break;
    }
    return sum;
}
