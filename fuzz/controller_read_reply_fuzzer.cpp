// A management read of a RAID controller (IDENTIFY CONTROLLER, IDENTIFY
// PHYSICAL DRIVE, the sense reads of its logical drives, ...), read by the
// storage library's discovery of the controller and everything behind it:
// each input runs one of the operations that send that read. The first byte
// is the read's opcode; the second picks the operation among those that send
// it (in the order of their names, counted round); the controller answers the
// read with the rest, whatever device the read names.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reply_machine.h"
#include "sim/request_log.h"

namespace {

constexpr uint8_t kBmicRead = 0x26;
constexpr size_t kOpcodeByte = 6;

// The operations that send each read, by opcode, as a whole discovery of
// the loaded machine sends them: the reads the request log gains while an
// operation runs are that operation's.
class ReadSenders : public Core::Device::ReenumeratePredicate {
public:
    bool AllowAssociation(Common::shared_ptr<Core::Device>, const std::string& name) override { return Next(name); }
    bool AllowDiscover(Common::shared_ptr<Core::Device>, const std::string& name) override { return Next(name); }
    bool AllowRead(Common::shared_ptr<Core::Device>, const std::string& name) override { return Next(name); }

    // The senders, once the discovery is over.
    std::map<uint8_t, std::set<std::string>> Senders()
    {
        Next("");
        return senders_;
    }

private:
    // The reads the log holds are the running operation's; the log starts
    // empty for `name`, which runs next.
    bool Next(const std::string& name)
    {
        for (const sim::RequestRecord& record : plat::test::requestLog().entries()) {
            const std::vector<uint8_t>& cdb = record.cdb;
            if (!running_.empty() && cdb.size() > kOpcodeByte && cdb[0] == kBmicRead) {
                senders_[cdb[kOpcodeByte]].insert(running_);
            }
        }
        plat::test::requestLog().clear();
        running_ = name;
        return true;
    }

    std::map<uint8_t, std::set<std::string>> senders_;
    std::string running_;
};

std::map<uint8_t, std::set<std::string>>& SendersByOpcode()
{
    static std::map<uint8_t, std::set<std::string>> senders;
    return senders;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    replyfuzz::LoadMachine(replyfuzz::kRaidControllerAdapter);
    const Common::shared_ptr<Core::Device> root = (new Schema::ModRoot())->GetSharedThis();
    ReadSenders senders;
    root->Reenumerate(senders);
    SendersByOpcode() = senders.Senders();
    replyfuzz::RestartMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::vector<uint8_t> reply(data + 2, data + size);
    replyfuzz::Require(plat::test::setManagementReads(replyfuzz::kControllerObject, {{data[0], reply}}));
    // A read no operation sends reaches nothing.
    std::set<std::string> operation;
    const auto senders = SendersByOpcode().find(data[0]);
    if (senders != SendersByOpcode().end()) {
        operation.insert(*std::next(senders->second.begin(), data[1] % senders->second.size()));
    }
    replyfuzz::Rediscover({operation, ""});
    return 0;
}
