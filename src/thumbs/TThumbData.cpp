/*
 * Creates a file's record, stamped with its modification time as local days since 1899-12-30: noon
 * on 2024-03-01 is 45352.5. When that time can't be had the stamp is 0, and the record is still
 * made.
 */
#include "TThumbData.h"

#include <sys/stat.h>

#include <ctime>

namespace calyxa {

std::unique_ptr<TThumbData> TThumbData::Make(const std::filesystem::path& name)
{
    auto r = std::make_unique<TThumbData>();
    r->Name = name;
    r->Size = 100;
    r->Modified = FileDateTime(name);
    return r;
}

double TThumbData::FileDateTime(const std::filesystem::path& name)
{
    struct stat st { };
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const time_t t = st.st_mtim.tv_sec;
    struct tm local { };
    if (!::localtime_r(&t, &local))
        return 0;
    // Days from 1899-12-30 to the local calendar date, then the time of day as a fraction.
    const int y = local.tm_year + 1900;
    const int m = local.tm_mon + 1;
    const int d = local.tm_mday;
    // Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
    const int yy = y - (m <= 2 ? 1 : 0);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Years run from March, so the leap day comes last and one formula serves every month. For
    // 2024-03-01, era is 5, yoe 24, doy 0, doe 8766 and days1970 19783.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days1970 = static_cast<long>(era) * 146097 + doe - 719468;
    constexpr long kDays1899To1970 = 25569;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec
        + static_cast<double>(st.st_mtim.tv_nsec / 1000000) / 1000.0;
    return static_cast<double>(days1970 + kDays1899To1970) + seconds / 86400.0;
}

} // namespace calyxa
