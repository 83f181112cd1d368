/*
 * Browses and changes S3 storage for the cloud dialog through a shared S3Client, and runs
 * transfers as TAmazonTransferJob objects. TAmazonPopulator keeps the current bucket and key
 * prefix. LoadRootFiles and SetPath set them and then GetCurrentFiles lists one level, while
 * listTree gives the base class a recursive listing for downloads. startDownload and UploadFile
 * each start one job. The job holds the same client and, through shared_from_this, the populator,
 * and reports parts sent and messages back to it. Uploads up to kAmazonPartSize go in one request;
 * larger ones go part by part and are then completed or aborted.
 */
#include "cloud/tamazonpopulator.h"

#include <QFile>

using orlix::cloud::HttpResponse;
using orlix::cloud::S3Client;

TAmazonPopulator::TAmazonPopulator(const TCloudConnection &connection)
    : FService(std::make_shared<S3Client>(connection.AccountName(), connection.AccountKey()))
{
}

void TAmazonPopulator::LoadRootFiles(TCloudFiles &files)
{
    // Both are cleared because an empty bucket makes ListFiles list the account's buckets instead
    // of objects.
    FPath.clear();
    FContainer.clear();
    GetCurrentFiles(files);
}

void TAmazonPopulator::SetPath(const QString &container, const QString &path, TCloudFiles &files)
{
    FContainer = container;
    // normalisedPath is applied once here, and the result is the prefix used by every later
    // listing and upload key.
    FPath = normalisedPath(path);
    GetCurrentFiles(files);
}

void TAmazonPopulator::GetCurrentFiles(TCloudFiles &files)
{
    ListFiles(FContainer, FPath, files, false);
}

void TAmazonPopulator::ListFiles(const QString &bucket, const QString &prefix, TCloudFiles &files,
                                 bool recursive)
{
    // The map is emptied even when the request below fails, so the caller never keeps an older
    // listing.
    files.clear();
    // With no bucket the entries are the buckets. A failed request is logged, but any names that
    // came back are still inserted.
    if (bucket.isEmpty()) {
        QStringList names;
        const HttpResponse response = FService->listBuckets(names);
        if (!response.ok())
            Log(response.statusMessage(), cltError);
        for (const QString &name : std::as_const(names))
            files.insert(name, TCloudFile::Create(name, {}, {}, cftBucket));
        return;
    }
    QStringList keys, prefixes;
    // A "/" delimiter asks for one level, so deeper keys come back grouped in prefixes. A
    // recursive listing passes no delimiter and gets every key under the prefix.
    const HttpResponse response =
        FService->listObjects(bucket, prefix, recursive ? QString() : QStringLiteral("/"), keys, prefixes);
    if (!response.ok()) {
        Log(response.statusMessage(), cltError);
        return;
    }
    if (!recursive) {
        for (const QString &common : std::as_const(prefixes)) {
            // The folder name is the common prefix minus the listed prefix and its trailing "/".
            // Prefix "docs/" and common prefix "docs/img/" give "img", stored with Path "docs/".
            QString name = common.mid(prefix.size());
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
            files.insert(name, TCloudFile::Create(name, bucket, prefix, cftFolder));
        }
    }
    for (const QString &key : std::as_const(keys)) {
        // Keys ending in "_$folder$" are never listed as files.
        if (key.endsWith(QLatin1String("_$folder$")))
            continue;
        const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
        QString dir, name;
        // The key is split at its last "/" unless it ends with one, so "docs/img/a.png" gives dir
        // "docs/img/" and name "a.png". Otherwise the listed prefix becomes the dir and the rest
        // of the key the name.
        if (slash >= 0 && slash != key.size() - 1) {
            dir = key.left(slash + 1);
            name = key.mid(slash + 1);
        } else {
            dir = prefix;
            name = key.mid(prefix.size());
        }
        // Recursive listings are keyed bucket/dir/name, e.g. "b/docs/img/a.png", so equal names in
        // different folders stay apart. One-level listings are keyed by name alone.
        files.insert(recursive ? bucket + QLatin1Char('/') + dir + name : name,
                     TCloudFile::Create(name, bucket, dir, cftFile));
    }
}

bool TAmazonPopulator::CreateContainer(const QString &containerName)
{
    Log(tr("Creating Amazon Bucket: %1").arg(containerName), cltInfo);
    // The name is lower-cased for the request, while the log line above shows it as typed.
    const HttpResponse response = FService->createBucket(containerName.toLower());
    if (!response.ok())
        Log(response.statusMessage(), cltError);
    return response.ok();
}

bool TAmazonPopulator::DeleteFile(const TCloudFile &f)
{
    // A bucket deletes the bucket, a folder every object under it, a file one object.
    // cftContainer, and any type not handled, returns false without a request.
    switch (f.FileType) {
    case cftBucket: {
        Log(tr("Deleting Amazon Bucket: %1").arg(f.Name), cltInfo);
        const HttpResponse response = FService->deleteBucket(f.Name);
        if (!response.ok())
            Log(response.statusMessage(), cltError);
        return response.ok();
    }
    case cftFolder: {
        Log(tr("Deleting Amazon Virtual Folder: %1").arg(f.Path + f.Name), cltInfo);
        QStringList keys, prefixes;
        // The folder's own prefix with its "/": a sibling "ab" of "a" stays.
        const HttpResponse listing =
            FService->listObjects(f.Container, f.Path + f.Name + QLatin1Char('/'), {}, keys, prefixes);
        if (!listing.ok()) {
            Log(listing.statusMessage(), cltError);
            return false;
        }
        // A failed delete is logged and the loop goes on, so one bad key does not stop the rest.
        // The result is false if any delete failed.
        bool result = true;
        for (const QString &key : std::as_const(keys)) {
            const HttpResponse response = FService->deleteObject(f.Container, key);
            if (!response.ok()) {
                Log(response.statusMessage(), cltError);
                result = false;
            }
        }
        return result;
    }
    case cftFile: {
        const QString key = f.Path + f.Name;
        Log(tr("Deleting Amazon Object: %1").arg(key), cltInfo);
        const HttpResponse response = FService->deleteObject(f.Container, key);
        if (!response.ok())
            Log(response.statusMessage(), cltError);
        return response.ok();
    }
    case cftContainer:
        break;
    }
    return false;
}

bool TAmazonPopulator::DownloadFile(const TCloudFile &cloudFile, const QString &directory)
{
    // The return value is false whatever downloadTree does, and the dialog does not read it.
    downloadTree(cloudFile, directory, directory);
    return false;
}

void TAmazonPopulator::listTree(const QString &container, const QString &prefix, TCloudFiles &files)
{
    // The listing is recursive, so each entry carries its object's full dir and is keyed
    // bucket/dir/name.
    ListFiles(container, prefix, files, true);
}

void TAmazonPopulator::startDownload(const TCloudFile &f, const QString &key, const QString &target)
{
    // The job gets the shared client, the object key and the entry's bucket. It holds the
    // populator through shared_from_this, so the populator must be owned by a std::shared_ptr when
    // this runs.
    Log(tr("Downloading Amazon From: %1, to: %2").arg(key, target), cltInfo);
    (new TAmazonTransferJob(FService, tjtDOWNLOAD, key, f.Container, target, shared_from_this()))->Start();
}

bool TAmazonPopulator::UploadFile(const TLocalFile &l, const QString &basePath)
{
    // Nothing is uploaded without a bucket or a name. The file branch returns false even after
    // starting a job, so the value does not tell whether a job started.
    if (l.Name.isEmpty() || FContainer.isEmpty())
        return false;
    if (l.FileType == lftDirectory) {
        QList<TLocalFile> found;
        // Directories recurse over the files GetNestedLocalFiles collects, and its errors are
        // logged. Each file's basePath is its folder relative to the selected directory's parent:
        // l.Path "/home/u/" and found Path "/home/u/pics/2020/" give "pics/2020/".
        GetNestedLocalFiles(l, found, true, [this](const QString &line) { Log(line, cltError); });
        bool result = true;
        for (const TLocalFile &file : std::as_const(found))
            if (!UploadFile(file, file.Path.mid(l.Path.size())))
                result = false;
        // The result is true only if every nested call returned true.
        return result;
    }
    if (l.FileType == lftFile) {
        const QString full = l.Path + l.Name;
        // Files for which uploadableFile is false are skipped without a log line.
        if (uploadableFile(full)) {
            // Only what this upload adds has its spaces replaced.
            const QString key = FPath + QString(basePath + l.Name).replace(QLatin1Char(' '), QLatin1Char('_'));
            // With FPath "docs/", basePath "pics/" and name "a b.jpg", the key is
            // "docs/pics/a_b.jpg".
            Log(tr("Uploading File to Amazon. From: %1, To: %2").arg(full, key), cltInfo);
            (new TAmazonTransferJob(FService, tjtUPLOAD, key, FContainer, full, shared_from_this()))->Start();
        }
    }
    return false;
}

TAmazonTransferJob::TAmazonTransferJob(std::shared_ptr<S3Client> service, TTransferJobType jobType,
                                       const QString &fileName, const QString &containerName,
                                       const QString &localFilePath,
                                       std::shared_ptr<TCloudPopulator> populator)
    : TCloudPopulatorJob(jobType, fileName, containerName, localFilePath, std::move(populator)),
      FService(std::move(service))
{
}

bool TAmazonTransferJob::download(QString &message)
{
    // The client writes the object to the local path and is given cancelFlag. The status message
    // is handed back whether or not it succeeded.
    const HttpResponse response = FService->getObject(ContainerName(), FileName(), LocalFilePath(), cancelFlag());
    message = response.statusMessage();
    return response.ok();
}

bool TAmazonTransferJob::upload(QFile &file, qint64 size, QString &lastMessage)
{
    // One part's memory for the whole upload.
    orlix::cloud::PartBuffer buffer;
    // A file of exactly kAmazonPartSize still goes in one request, and that request is reported as
    // part 1.
    if (size <= kAmazonPartSize) {
        QByteArray data;
        if (!readPart(file, size, buffer, data, lastMessage))
            return false;
        const HttpResponse response = FService->putObject(ContainerName(), FileName(), data, cancelFlag());
        lastMessage = response.statusMessage();
        if (response.ok())
            FPopulator->PartSent(LocalFilePath(), 1);
        return response.ok();
    }

    QString uploadId;
    // Every later step needs uploadId. If initiation fails, no part is sent and there is nothing
    // to abort.
    HttpResponse response = FService->initiateMultipartUpload(ContainerName(), FileName(), uploadId);
    if (!response.ok()) {
        lastMessage = response.statusMessage();
        return false;
    }
    FPopulator->Log(tr("Multipart upload of %1 started: %2").arg(FileName(), uploadId), cltInfo);
    // Ceiling division. With part size P, a size of 2P + 1 gives (3P)/P = 3 parts of P, P and 1
    // bytes; the read length below shrinks only the last part.
    const qint64 parts = (size + kAmazonPartSize - 1) / kAmazonPartSize;
    QList<QByteArray> etags;
    bool ok = true;
    // Part numbers start at 1. Etags are appended in part order, and completeMultipartUpload
    // receives them in that order.
    for (qint64 p = 1; p <= parts && ok; ++p) {
        QByteArray data, etag;
        // A local failure (the file changed, a read error) has its own line.
        ok = readPart(file, std::min(kAmazonPartSize, size - (p - 1) * kAmazonPartSize), buffer, data,
                      lastMessage);
        // Cancellation is checked after each read and before the send, so a cancelled job sends no
        // further part.
        if (ok && Terminated()) {
            ok = false;
            lastMessage = tr("Transfer cancelled");
        }
        if (!ok)
            break;
        response = FService->uploadPart(ContainerName(), FileName(), uploadId, int(p), data, etag,
                                        cancelFlag());
        ok = response.ok();
        if (ok) {
            etags.append(etag);
            FPopulator->PartSent(LocalFilePath(), p);
        } else {
            // One line: the service's error code and message, not its headers.
            lastMessage = tr("Failed UploadPart at i = %1 of %2: %3")
                              .arg(p)
                              .arg(FileName(), response.statusMessage());
            // A cancelled job gets no popup, only lastMessage.
            if (!Terminated())
                FPopulator->ShowMessage(tr("Failed UploadPart at i = %1").arg(p));
        }
    }
    if (ok) {
        // This runs only when every part was sent. A failed completion also falls through to the
        // abort below.
        response = FService->completeMultipartUpload(ContainerName(), FileName(), uploadId, etags);
        ok = response.ok();
        lastMessage = response.statusMessage();
        if (!ok)
            FPopulator->ShowMessage(tr("CompleteMultipartUpload failed"));
    }
    if (!ok) {
        // The parts already sent would otherwise be kept (and billed) by the service.
        const HttpResponse aborted = FService->abortMultipartUpload(ContainerName(), FileName(), uploadId);
        if (!aborted.ok())
            FPopulator->Log(
                tr("Could not abort the upload of %1: %2").arg(FileName(), aborted.statusMessage()),
                cltError);
    }
    return ok;
}
