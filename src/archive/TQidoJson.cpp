/*
 * Turns a JSON search answer into a vector of records by way of a table of fields. Studies, Series
 * and Instances each give Records a list pairing a tag with a record member; Records has TReader
 * walk the array and, for each data set, reads every listed tag as text or as a count. The first
 * thing that does not fit throws out of the whole call, so a caller gets a complete list or none.
 * TReader holds only the server's name, which its messages begin with.
 */
#include "TQidoJson.h"

#include "TArchiveError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <variant>

namespace calyxa::archive {

namespace {

// Checks the shape of the JSON at each level on the way down, from array to data set to element to
// value, and ends in Fail where it differs. An absent or null element is not an error here;
// whether it may be missing is decided by Required.
class TReader {
public:
    explicit TReader(std::string_view server) : FServer(server) { }

    [[noreturn]] void Fail(const std::string& why) const
    {
        throw TArchiveError(TArchiveError::TKind::Protocol, std::string(FServer) + " answered the search with " + why);
    }

    // The data sets of the answer, each handed to read.
    void Each(std::span<const std::uint8_t> body, const std::function<void(const QJsonObject&)>& read) const
    {
        if (body.empty())
            return;
        // Keeps the size within the range of an int before it is handed to Qt.
        if (body.size() > static_cast<size_t>(INT_MAX))
            Fail("an answer too large to read");
        // fromRawData does not copy, so body has to stay alive and unchanged while bytes is in
        // use, which here is until this method returns.
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(body.data()),
                                                         static_cast<qsizetype>(body.size()));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            Fail("malformed JSON (" + error.errorString().toStdString() + " at byte " + std::to_string(error.offset)
                 + ")");
        if (!document.isArray())
            Fail("JSON that is not an array of data sets");
        const QJsonArray array = document.array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue item = array.at(i);
            if (!item.isObject())
                Fail("JSON whose item " + std::to_string(i) + " is not a data set");
            read(item.toObject());
        }
    }

    // The element's values as text, joined with '\'; empty when absent or without values.
    std::string Text(const QJsonObject& dataSet, const char* tag) const
    {
        const QJsonValue member = dataSet.value(QLatin1String(tag));
        if (member.isUndefined() || member.isNull())
            return {};
        if (!member.isObject())
            Fail(std::string("an element ") + tag + " that is not an object");
        const QJsonValue values = member.toObject().value(QLatin1String("Value"));
        if (values.isUndefined() || values.isNull())
            return {};
        if (!values.isArray())
            Fail(std::string("an element ") + tag + " whose Value is not an array");
        std::string out;
        const QJsonArray array = values.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The separator depends on the position, not on what is in the value, so a null
            // between two values leaves an empty place and later values keep their position.
            if (i > 0)
                out += '\\';
            out += One(array.at(i), tag);
        }
        return out;
    }

    // The element's first value as a count; -1 when absent.
    int Count(const QJsonObject& dataSet, const char* tag) const
    {
        const std::string text = Text(dataSet, tag);
        // An empty list or a single null also gives empty text and so counts as absent.
        if (text.empty())
            return -1;
        const std::string first = text.substr(0, text.find('\\'));
        long long value = 0;
        for (const char c : first) {
            // The size test runs before the multiplication, so value never exceeds INT_MAX * 10 +
            // 9 and cannot overflow a long long. Signs, blanks and a decimal point are refused as
            // well.
            if (c < '0' || c > '9' || value > INT_MAX)
                Fail(std::string("an element ") + tag + " that is not a count: \"" + first.substr(0, 40) + "\"");
            value = value * 10 + (c - '0');
        }
        // The loop tests value only before adding a digit, so the last digit is judged here:
        // 2147483647 passes and 2147483648 is refused. first is empty when a null precedes other
        // values.
        if (first.empty() || value > INT_MAX)
            Fail(std::string("an element ") + tag + " that is not a count: \"" + first.substr(0, 40) + "\"");
        return static_cast<int>(value);
    }

    // Treats an element that is present but empty like one that is absent; the message names the
    // keyword instead of the tag.
    std::string Required(const QJsonObject& dataSet, const char* tag, const char* keyword) const
    {
        std::string value = Text(dataSet, tag);
        if (value.empty())
            Fail(std::string("a data set without its ") + keyword);
        return value;
    }

private:
    // Gives one entry of a Value array as text, whichever JSON type the server chose for it, so
    // that Count can parse numbers and strings alike.
    std::string One(const QJsonValue& value, const char* tag) const
    {
        switch (value.type()) {
        case QJsonValue::Null: return {};
        case QJsonValue::String: return value.toString().toStdString();
        case QJsonValue::Double: {
            const double d = value.toDouble();
            // Whole numbers are written without a fraction or exponent, so 12.0 becomes "12",
            // which Count accepts. Below 1e15 a double holds every whole number exactly and the
            // cast to long long is in range.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
                return std::to_string(static_cast<long long>(d));
            // 17 significant digits are enough to read the same double back, at the price of text
            // such as "0.10000000000000001" for 0.1.
            return QString::number(d, 'g', 17).toStdString();
        }
        case QJsonValue::Object: {
            // A person name (PS3.18 F.2.2): its Alphabetic group.
            const QJsonValue alphabetic = value.toObject().value(QLatin1String("Alphabetic"));
            // A name given only in other groups comes out as empty text, not as an error.
            if (alphabetic.isUndefined() || alphabetic.isNull())
                return {};
            if (!alphabetic.isString())
                Fail(std::string("an element ") + tag + " whose name is not text");
            return alphabetic.toString().toStdString();
        }
        default: Fail(std::string("an element ") + tag + " with a value of a kind DICOM JSON does not have");
        }
    }

    // A view, not a copy: the caller's string must outlive the reader, which lives only as long as
    // one call of Records.
    std::string_view FServer;
};

// One element of a record: its tag, the record's member it fills (text, or a count: -1 when absent),
// and for a value the record cannot go without, its keyword (the answer is refused without it).
template <typename TRecord>
struct TField {
    const char* Tag;
    // The kind of member pointer held here chooses the parsing in Records: a string member is read
    // with Text or Required, an int member with Count.
    std::variant<std::string TRecord::*, int TRecord::*> Member;
    // Has an effect on text members only; Records does not look at it for a count.
    const char* Required = nullptr;
};

// Each data set of the answer as a record, its fields read in the order given.
template <typename TRecord>
std::vector<TRecord> Records(std::span<const std::uint8_t> body, std::string_view server,
                             std::initializer_list<TField<TRecord>> fields)
{
    const TReader reader(server);
    std::vector<TRecord> out;
    reader.Each(body, [&](const QJsonObject& d) {
        TRecord r;
        for (const TField<TRecord>& f : fields) {
            // get_if gives null when the member is an int, and that sends the field to Count.
            if (const auto* text = std::get_if<std::string TRecord::*>(&f.Member))
                r.*(*text) = f.Required ? reader.Required(d, f.Tag, f.Required) : reader.Text(d, f.Tag);
            else
                r.*std::get<int TRecord::*>(f.Member) = reader.Count(d, f.Tag);
        }
        out.push_back(std::move(r));
    });
    return out;
}

} // namespace

std::vector<TStudyRecord> TQidoJson::Studies(std::span<const std::uint8_t> body, std::string_view server)
{
    using R = TStudyRecord;
    // The record type is spelled out because it cannot be deduced from nested braces. Only the
    // study's UID is required, so a server that leaves out any other element still gets its
    // studies listed.
    return Records<R>(body, server,
                      {{"00100010", &R::PatientName},
                       {"00100020", &R::PatientID},
                       {"00100030", &R::PatientBirthDate},
                       {"0020000D", &R::StudyInstanceUID, "StudyInstanceUID"},
                       {"00080020", &R::StudyDate},
                       {"00080030", &R::StudyTime},
                       {"00081030", &R::StudyDescription},
                       {"00080050", &R::AccessionNumber},
                       {"00080061", &R::ModalitiesInStudy},
                       {"00201206", &R::NumberOfStudyRelatedSeries},
                       {"00201208", &R::NumberOfStudyRelatedInstances}});
}

std::vector<TSeriesRecord> TQidoJson::Series(std::span<const std::uint8_t> body, std::string_view server)
{
    using R = TSeriesRecord;
    // The study's UID may be missing from the answer and is then left empty; the series' own UID
    // may not.
    return Records<R>(body, server,
                      {{"0020000D", &R::StudyInstanceUID},
                       {"0020000E", &R::SeriesInstanceUID, "SeriesInstanceUID"},
                       {"00200011", &R::SeriesNumber},
                       {"0008103E", &R::SeriesDescription},
                       {"00080060", &R::Modality},
                       {"00201209", &R::NumberOfSeriesRelatedInstances}});
}

std::vector<TInstanceRecord> TQidoJson::Instances(std::span<const std::uint8_t> body, std::string_view server)
{
    using R = TInstanceRecord;
    // Only the instance's UID is required. SeriesInstanceUID can be empty in the result, so a
    // caller has to allow for that.
    return Records<R>(body, server,
                      {{"0020000E", &R::SeriesInstanceUID}, {"00080018", &R::SOPInstanceUID, "SOPInstanceUID"}});
}

} // namespace calyxa::archive
