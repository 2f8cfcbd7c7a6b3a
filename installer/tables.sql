-- Added by scripts/package to the package wixl built: one statement a line;
-- lines starting with "--" are comments. Replaced: @VERSION@ the product
-- version, @UPGRADECODE@ the upgrade code of this package's architecture,
-- @OTHERUPGRADECODE@ the other architecture's.
--
-- Upgrades: every installed version of this architecture up to this one,
-- this one included (a rebuild of the same version has another product
-- code), is replaced, and the installed features carry over; a newer one
-- is only detected (the launch condition refuses to go on), and so is the
-- other architecture's product.
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'
DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_DOWNGRADE_DETECTED'
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('@UPGRADECODE@', '0.0.0', '@VERSION@', 769, 'WIX_UPGRADE_DETECTED')
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `Attributes`, `ActionProperty`) VALUES ('@UPGRADECODE@', '@VERSION@', 2, 'WIX_DOWNGRADE_DETECTED')
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `Attributes`, `ActionProperty`) VALUES ('@OTHERUPGRADECODE@', '0.0.0', 258, 'CVXOTHERARCH')
-- Only the launch condition of Corvantix.wxs, which lets an installed
-- product be removed, refuses a newer version.
DELETE FROM `LaunchCondition` WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'
--
-- Core cannot be removed on its own (what wixl drops from the .wxs).
UPDATE `Feature` SET `Attributes` = 16 WHERE `Feature` = 'Core'
--
-- The event texts' file as REG_EXPAND_SZ, which the event viewer expects.
UPDATE `Registry` SET `Value` = '#%[#upsevents.dll]' WHERE `Name` = 'EventMessageFile'
--
-- The Start-menu shortcut points at the program itself: not advertised
-- (an advertised one would start a repair when the program is missing).
UPDATE `Shortcut` SET `Target` = '[#cvxcfg04.exe]' WHERE `Shortcut` = 'ConfiguratorShortcut'
--
-- The user's settings, their secrets files, schedule lists, logs and the
-- record of an outage in progress (and the ".tmp" files a
-- write in progress leaves), removed on uninstall only while the properties
-- CVXPURGEBASE and CVXPURGE001 name the directories (a plain removal
-- without KEEPSETTINGS; see Corvantix.wxs). Each well-known file has a row
-- of its own besides the wildcards, for installers that take names only.
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase1', 'Core', 'upscli.cfg', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase2', 'Core', 'upscli.cfg.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase3', 'Core', 'upsshut.cfg', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase4', 'Core', 'upsshut.cfg.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase5', 'Core', 'usbhid.cfg', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase6', 'Core', 'usbhid.cfg.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase7', 'Core', 'logsave.qvl', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase8', 'Core', 'logsave.qvl.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase9', 'Core', 'logclose.qvl', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase10', 'Core', 'logclose.qvl.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase11', 'Core', 'upsshut.log', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBase12', 'Core', 'upsshut.log.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBaseKey', 'Core', 'upsshut.key', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBaseQvl', 'Core', '*.qvl', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeBaseTmp', 'Core', '*.tmp', 'CVXPURGEBASE', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps1', 'Core', 'upssrv.cfg', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps2', 'Core', 'upssrv.cfg.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps3', 'Core', 'poweroff.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps4', 'Core', 'poweroff.qvl.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps5', 'Core', 'poweron.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps6', 'Core', 'poweron.qvl.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps7', 'Core', 'logevt.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps8', 'Core', 'logevt.qvl.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps9', 'Core', 'loghora.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps10', 'Core', 'loghora.qvl.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps11', 'Core', 'logdia.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps12', 'Core', 'logdia.qvl.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps13', 'Core', 'logmes.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUps14', 'Core', 'logmes.qvl.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUpsKey', 'Core', 'upssrv.key', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUpsOutage', 'Core', 'outage.dat', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUpsQvl', 'Core', '*.qvl', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUpsTmp', 'Core', '*.tmp', 'CVXPURGE001', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeUpsDir', 'Core', '', 'CVXPURGE001', 2)
--
-- The package the setup program kept as the install source (see
-- installer/setup.nsi), with the product.
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeSetupMsi', 'Core', '*.msi', 'CVXPURGESETUP', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeSetupDir', 'Core', '', 'CVXPURGESETUP', 2)
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('PurgeDataDir', 'Core', '', 'CVXDATADIR', 2)
--
-- The Start-menu folder goes with the configurator's shortcut.
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('RemoveProgramMenuDir', 'Configurator', '', 'ProgramMenuDir', 2)
--
-- The install directory itself, once empty: after the rows above, for
-- installers that take the rows in their order.
INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('RemoveInstallDir', 'Core', '', 'INSTALLDIR', 2)
--
-- Upgrades: the newer version is installed first, the older one removed
-- after it. Components keep their ids from version to version, so the
-- files both versions hold stay, and the older version's removal finds the
-- newer one installed and keeps the user's files.
UPDATE `InstallExecuteSequence` SET `Sequence` = 6610 WHERE `Action` = 'RemoveExistingProducts'
--
-- Conditions on a component's action state ("$Component"), which wixl
-- loses the "$" of.
UPDATE `InstallExecuteSequence` SET `Condition` = '$UpsSrv=3' WHERE `Action` = 'FirewallRule'
UPDATE `InstallExecuteSequence` SET `Condition` = '$UpsSrv=2 AND NOT UPGRADINGPRODUCTCODE AND NOT WIX_UPGRADE_DETECTED AND NOT WIX_DOWNGRADE_DETECTED' WHERE `Action` = 'RemoveFirewallRule'
UPDATE `InstallExecuteSequence` SET `Condition` = '$UpsShut=3 AND (SERVER OR KEYFILE)' WHERE `Action` = 'DeployClient'
--
-- The public properties a command line sets (the install directory, the
-- choice at removal, the firewall rule, the client's server and key file)
-- reach the elevated side of the installation too.
UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;CVXOTHERARCH;INSTALLDIR;KEEPSETTINGS;FIREWALL;SERVER;KEYFILE' WHERE `Property` = 'SecureCustomProperties'
