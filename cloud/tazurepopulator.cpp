/*
 * Browses and changes Blob storage for the cloud dialog through a shared AzureBlobClient, and runs
 * transfers as TAzureTransferJob objects. TAzurePopulator keeps the current container and blob
 * prefix. LoadRootFiles and SetPath set them and GetCurrentFiles lists one level, while listTree
 * supplies recursive listings for downloads. At the top level the account's containers are listed
 * together with the blobs of the root container. For file deletes, downloads and uploads,
 * ContainerOrRoot maps an empty container name to that root container. Uploads up to
 * kAzureSingleLimit go as one blob; larger ones go as numbered blocks committed by one block list.
 */
#include "cloud/tazurepopulator.h"

#include <QFile>

using orlix::cloud::AzureBlobClient;
using orlix::cloud::HttpResponse;
using orlix::cloud::kAzureRootContainer;

TAzurePopulator::TAzurePopulator(const TCloudConnection &connection)
    : FService(std::make_shared<AzureBlobClient>(connection.AccountName(), connection.AccountKey()))
{
}

QString TAzurePopulator::ContainerOrRoot(const QString &container)
{
    // Entries listed at the top level carry an empty container, and this maps them onto the root
    // container.
    return container.isEmpty() ? QString::fromLatin1(kAzureRootContainer) : container;
}

bool TAzurePopulator::IsRootContainer() const
{
    // Both the empty name and the root container's own name count as root.
    return FContainer.isEmpty() || FContainer == QLatin1String(kAzureRootContainer);
}

void TAzurePopulator::LoadRootFiles(TCloudFiles &files)
{
    FPath.clear();
    FContainer.clear();
    GetCurrentFiles(files);
}

void TAzurePopulator::SetPath(const QString &container, const QString &path, TCloudFiles &files)
{
    FContainer = container;
    FPath = normalisedPath(path);
    GetCurrentFiles(files);
}

void TAzurePopulator::GetCurrentFiles(TCloudFiles &files)
{
    ListFiles(FContainer, FPath, files, false);
}

void TAzurePopulator::ListFiles(const QString &container, const QString &prefix, TCloudFiles &files,
                                bool recursive)
{
    // The map is emptied first, so a failed container or blob listing leaves nothing shown.
    files.clear();
    if (container.isEmpty()) {
        QStringList names;
        bool rootExists = false;
        HttpResponse response = FService->listContainers(names, rootExists);
        // A failed container listing returns at once, and the root blobs are not tried.
        if (!response.ok()) {
            Log(response.statusMessage(), cltError);
            return;
        }
        for (const QString &name : std::as_const(names))
            files.insert(name, TCloudFile::Create(name, {}, {}, cftContainer));
        // The root container's blobs are shown beside the containers as files with an empty
        // container and path. A failed root listing is logged, but any blobs returned are kept.
        if (rootExists) {
            QStringList blobs, prefixes;
            response = FService->listBlobs(QString::fromLatin1(kAzureRootContainer), {}, {}, blobs, prefixes);
            if (!response.ok())
                Log(response.statusMessage(), cltError);
            // In a recursive listing these keys get a "$root/" prefix, so they cannot collide with
            // a container's name.
            for (const QString &blob : std::as_const(blobs))
                files.insert(recursive ? QStringLiteral("$root/") + blob : blob,
                             TCloudFile::Create(blob, {}, {}, cftFile));
        }
        return;
    }
    QStringList blobs, prefixes;
    // A "/" delimiter gives one level, with deeper names returned in prefixes. No delimiter lists
    // every blob under the prefix.
    const HttpResponse response =
        FService->listBlobs(container, prefix, recursive ? QString() : QStringLiteral("/"), blobs, prefixes);
    if (!response.ok()) {
        Log(response.statusMessage(), cltError);
        return;
    }
    // Turns a returned name into an entry. One level: the dir is the listed prefix and the name is
    // the rest without a trailing "/", so prefix "docs/" gives "img" for "docs/img/" and "a.txt"
    // for "docs/a.txt". Recursive: the name is split at its last "/", so "docs/img/a.png" gives
    // dir "docs/img/" and the key "container/docs/img/a.png".
    auto add = [&](const QString &n, TCloudFileType type) {
        QString dir, name;
        if (!recursive) {
            dir = prefix;
            name = n.mid(prefix.size());
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
        } else {
            name = n;
            const qsizetype slash = n.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0 && slash != n.size() - 1) {
                dir = n.left(slash + 1);
                name = n.mid(slash + 1);
            }
        }
        files.insert(recursive ? container + QLatin1Char('/') + dir + name : name,
                     TCloudFile::Create(name, container, dir, type));
    };
    // Folders are added before blobs.
    for (const QString &p : std::as_const(prefixes))
        add(p, cftFolder);
    for (const QString &b : std::as_const(blobs))
        add(b, cftFile);
}

bool TAzurePopulator::CreateContainer(const QString &containerName)
{
    Log(tr("Creating Azure Container: %1").arg(containerName), cltInfo);
    // The name is lower-cased before the request; the log line shows it as typed.
    const HttpResponse response = FService->createContainer(containerName.toLower());
    if (!response.ok())
        Log(response.statusMessage(), cltError);
    return response.ok();
}

bool TAzurePopulator::DeleteFile(const TCloudFile &f)
{
    if (f.FileType == cftContainer) {
        // An empty name or the root container is never deleted; false is returned without a
        // request.
        if (f.Name.isEmpty() || f.Name == QLatin1String(kAzureRootContainer))
            return false;
        Log(tr("Deleting Azure Container: %1").arg(f.Name), cltInfo);
        const HttpResponse response = FService->deleteContainer(f.Name);
        if (!response.ok())
            Log(response.statusMessage(), cltError);
        return response.ok();
    }
    if (f.FileType == cftFolder) {
        QStringList blobs, prefixes;
        // Lists every blob under the folder's prefix, including its "/", with no delimiter. Nested
        // blobs are included, and a sibling whose name only starts the same is not.
        const HttpResponse listing =
            FService->listBlobs(f.Container, f.Path + f.Name + QLatin1Char('/'), {}, blobs, prefixes);
        if (!listing.ok()) {
            Log(listing.statusMessage(), cltError);
            return false;
        }
        Log(tr("Deleting Azure Virtual Folder: %1").arg(f.Path + f.Name), cltInfo);
        // Each failure is logged and the loop continues. The result is false if any delete failed.
        bool result = true;
        for (const QString &blob : std::as_const(blobs)) {
            const HttpResponse response = FService->deleteBlob(f.Container, blob);
            if (!response.ok()) {
                Log(response.statusMessage(), cltError);
                result = false;
            }
        }
        return result;
    }
    // Every other type, files included, deletes one blob. An empty container means the root
    // container.
    const QString key = f.Path + f.Name;
    Log(tr("Deleting Azure Object: %1").arg(key), cltInfo);
    const HttpResponse response = FService->deleteBlob(ContainerOrRoot(f.Container), key);
    if (!response.ok())
        Log(response.statusMessage(), cltError);
    return response.ok();
}

bool TAzurePopulator::DownloadFile(const TCloudFile &cloudFile, const QString &directory)
{
    // The return value is false whatever downloadTree does.
    downloadTree(cloudFile, directory, directory);
    return false;
}

void TAzurePopulator::listTree(const QString &container, const QString &prefix, TCloudFiles &files)
{
    // The listing is recursive, so keys are container/dir/name and each entry carries its full
    // dir.
    ListFiles(container, prefix, files, true);
}

void TAzurePopulator::startDownload(const TCloudFile &f, const QString &key, const QString &target)
{
    // The job holds the populator through shared_from_this, so the populator must be owned by a
    // std::shared_ptr. An entry's empty container becomes the root container.
    Log(tr("Downloading Azure From: %1, to: %2").arg(key, target), cltInfo);
    (new TAzureTransferJob(FService, tjtDOWNLOAD, key, ContainerOrRoot(f.Container), target, shared_from_this()))->Start();
}

bool TAzurePopulator::UploadFile(const TLocalFile &l, const QString &basePath)
{
    // An empty current container does not stop a file upload: ContainerOrRoot sends the file to
    // the root container.
    if (l.Name.isEmpty())
        return false;
    if (l.FileType == lftDirectory) {
        // Directories are refused at the root container, so their nested paths never go there.
        if (IsRootContainer())
            return false;
        QList<TLocalFile> found;
        GetNestedLocalFiles(l, found, true, [this](const QString &line) { Log(line, cltError); });
        // Each file gets its path relative to the selected directory's parent as basePath. The
        // nested results are not collected, and false is returned.
        for (const TLocalFile &file : std::as_const(found))
            UploadFile(file, file.Path.mid(l.Path.size()));
        return false;
    }
    if (l.FileType == lftFile) {
        const QString full = l.Path + l.Name;
        if (uploadableFile(full)) {
            // Spaces are kept: FPath "docs/", basePath "pics/" and name "a b.jpg" give
            // "docs/pics/a b.jpg".
            const QString key = FPath + basePath + l.Name;
            Log(tr("Uploading File to Azure. From: %1, To: %2").arg(full, key), cltInfo);
            (new TAzureTransferJob(FService, tjtUPLOAD, key, ContainerOrRoot(FContainer), full,
                                   shared_from_this()))
                ->Start();
        }
    }
    return false;
}

TAzureTransferJob::TAzureTransferJob(std::shared_ptr<AzureBlobClient> service, TTransferJobType jobType,
                                       const QString &fileName, const QString &containerName,
                                       const QString &localFilePath,
                                       std::shared_ptr<TCloudPopulator> populator)
    : TCloudPopulatorJob(jobType, fileName, containerName, localFilePath, std::move(populator)),
      FService(std::move(service))
{
}

bool TAzureTransferJob::download(QString &message)
{
    // The status message is handed back whether or not the download succeeded.
    const HttpResponse response = FService->getBlob(ContainerName(), FileName(), LocalFilePath(), cancelFlag());
    message = response.statusMessage();
    return response.ok();
}

bool TAzureTransferJob::upload(QFile &file, qint64 size, QString &lastMessage)
{
    // One part's memory for the whole upload.
    orlix::cloud::PartBuffer buffer;
    // A file of exactly kAzureSingleLimit still goes as one blob, reported as part 1.
    if (size <= kAzureSingleLimit) {
        QByteArray data;
        if (!readPart(file, size, buffer, data, lastMessage))
            return false;
        const HttpResponse response = FService->putBlockBlob(ContainerName(), FileName(), data, cancelFlag());
        lastMessage = response.statusMessage();
        if (response.ok())
            FPopulator->PartSent(LocalFilePath(), 1);
        return response.ok();
    }
    // Blocks not committed by a block list are dropped by the service itself.
    const qint64 blocks = (size + kAzureBlockSize - 1) / kAzureBlockSize;
    QList<QByteArray> ids;
    for (qint64 i = 0; i < blocks; ++i) {
        // The ID comes from the index padded to six digits ("%.6lld" turns 7 into "000007") and
        // passed through DebugEncode64. The IDs are kept in block order for putBlockList.
        const QByteArray id = DebugEncode64(QString::asprintf("%.6lld", static_cast<long long>(i))).toLatin1();
        QByteArray data;
        if (!readPart(file, std::min(kAzureBlockSize, size - i * kAzureBlockSize), buffer, data, lastMessage))
            return false;
        // Cancellation is checked after the read and before the send, so a cancelled job sends no
        // further block.
        if (Terminated()) {
            lastMessage = tr("Transfer cancelled");
            return false;
        }
        const HttpResponse response = FService->putBlock(ContainerName(), FileName(), id, data, cancelFlag());
        if (!response.ok()) {
            // One line: the service's error code and message, not its headers.
            lastMessage = tr("Put Block failed at i = %1 of %2: %3")
                              .arg(i + 1)
                              .arg(FileName(), response.statusMessage());
            // A cancelled job gets no popup, only lastMessage.
            if (!Terminated())
                FPopulator->ShowMessage(tr("Put Block failed at i = %1").arg(i + 1));
            return false;
        }
        ids.append(id);
        // Reported block numbers start at 1, as the S3 job's part numbers do.
        FPopulator->PartSent(LocalFilePath(), i + 1);
    }
    // Every block was read from the file as it was opened: only then is the
    // list committed, so a changed file never replaces the blob.
    const HttpResponse response = FService->putBlockList(ContainerName(), FileName(), ids);
    lastMessage = response.statusMessage();
    if (!response.ok())
        FPopulator->ShowMessage(tr("PutBlockList failed"));
    return response.ok();
}
