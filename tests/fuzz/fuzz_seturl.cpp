// URLStruct::SetURL on addresses from the fuzzer: two in a row (split at the first line
// feed), since a second address keeps what the first one set where it names nothing.
#include "FuzzSupport.h"
#include "http/URLStruct.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = FuzzSupport::pageText(data, size);
    URLStruct record;
    for (const QString &address : input.split(u'\n').mid(0, 2)) {
        record.SetURL(address);
        require(record.URL() == address, "the address is kept as passed", address);
        require(!record.Host().contains(u'/') && !record.Host().contains(u':'),
                "the host holds no '/' or ':'", address);
        require(record.PortNumber() >= 0 && record.PortNumber() <= 65535, "the port fits", address);
        require(record.Script().endsWith(record.File()) && !record.File().contains(u'/'),
                "the file is the end of the script and holds no '/'", address);
    }
    return 0;
}
