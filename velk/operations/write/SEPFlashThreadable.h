#pragma once
// The flash of one enclosure processor, in steps the enclosure-processor
// flash calls in the order it chooses: pause the processor's activity,
// download the image, activate it, find the processor again, resume. The
// download can also run on a thread of its own (Run), so that several
// processors are flashed at once. One class per flash mode of the
// processor's product: WRITE BUFFER mode 7 in 4096-byte pieces, mode 14 in
// the product's piece size, or a mode-14 download (binary or S-records)
// followed by a mode-15 activation and a rediscovery.
//
// Each object gathers the outcome of its own commands in its result, which
// starts as a success; a failed command stops the later commands that go
// through it. The image stays in the caller's memory and must outlive the
// object's last step. Every device value a step needs is read when the
// object is built, on the operation's thread.

#include <cstdint>
#include <string>

#include "velk/core/AttributePublisher.h"
#include "velk/core/OperationReturn.h"
#include "velk/core/SharedPtr.h"
#include "velk/core/Thread.h"

namespace Core {
class Device;
}
namespace Schema {
class SEP;
}

class SEPFlashThreadable : public Common::Synchronization::Threadable, public Core::AttributePublisher {
public:
    ~SEPFlashThreadable() override;

    // The thread body: the download.
    void Run() override;
    // CSMI pause and resume of the processor; nothing behind an array
    // controller. The outcome is not examined.
    virtual void PauseActivity();
    virtual void Flash() = 0;
    // The activation; nothing in the base.
    virtual void Reset();
    // Whether the processor answers on its controller again; the base
    // answers true at once.
    virtual bool Rediscover();
    virtual void ResumeActivity();

    // A copy of the result; read only after the object's thread has ended.
    Core::OperationReturn GetResult() const;

protected:
    SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId, const unsigned char* image,
                       uint32_t imageLength, bool behindArrayController);

    Core::OperationReturn result_;
    Common::shared_ptr<Core::Device> sep_;
    std::string productId_;
    const unsigned char* image_;
    uint32_t imageLength_;
    bool behindArrayController_;

    // The mode-7 and mode-14 download: pauses, sends the image in pieces,
    // resumes, logs the outcome and publishes the SEP's unique id.
    void DownloadInPieces(uint32_t mode, uint32_t pieceSize);
    // The SEP's own unique id on the result (nothing when it is empty).
    void PublishUniqueId();

private:
    // Read when the object is built: a flash thread reads no device value.
    std::string uniqueId_;
};

class Mode7SEPFlashThreadable : public SEPFlashThreadable {
public:
    Mode7SEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                            const unsigned char* image, uint32_t imageLength, bool behindArrayController);

    void Flash() override;
};

class ModeESEPFlashThreadable : public SEPFlashThreadable {
public:
    ModeESEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                            const unsigned char* image, uint32_t imageLength, uint32_t transferSize,
                            bool behindArrayController);

    void Flash() override;

private:
    uint32_t transferSize_;
};

class ModeEFSEPFlashThreadable : public SEPFlashThreadable {
public:
    // Takes the processor's identity snapshot: one BMIC identify through
    // the controller when the processor sits behind an array controller.
    ModeEFSEPFlashThreadable(Common::shared_ptr<Core::Device> sep, const std::string& productId,
                             const unsigned char* image, uint32_t imageLength, bool behindArrayController);
    ~ModeEFSEPFlashThreadable() override;

    // Pauses the processor, then downloads.
    void Run() override;
    void Flash() override;
    void Reset() override;
    bool Rediscover() override;

private:
    // Connector and box, or the active alternate ones where those are
    // unknown ("1E:2").
    std::string LocationText() const;

    Schema::SEP* sepObject_;
    std::string wwid_;
    float firmwareRevision_;
    std::string connector_;
    std::string alternateConnector_;
    uint8_t box_;
    uint8_t alternateBox_;
    // False when the WWID came from a failed or all-zero identify reply:
    // such a WWID matches nothing in the rediscovery.
    bool wwidRecorded_;
};
