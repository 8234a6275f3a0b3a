'''ModemManager stand-in for vantlow's tests (a python-dbusmock template).

The object manager at /org/freedesktop/ModemManager1 lists Modem objects with the
properties vantlow reads (State, SignalQuality as (ub), Bearers) beside a secondary
interface (Location), and Bearer objects with their data Interface. Tests change them
through the test methods of the mock interface (org.freedesktop.DBus.Mock); each change is
sent as ModemManager sends it: InterfacesAdded and InterfacesRemoved for modems and
interfaces that come and go, PropertiesChanged for properties (changed or invalidated).
Modem.Simple.Disconnect disconnects the bearer, or is refused as by policy after
RefuseDisconnect(true). HoldAnswers(METHOD) keeps the answers to GetManagedObjects or to a
bearer's GetAll until ReleaseAnswers(), so that one can come after this stand-in has handed
its name over to another (a second stand-in started takes the name over; this one keeps
running), after the bus is gone, or after the client is.
'''

import dbus

import dbusmock
from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.ModemManager1'
MAIN_OBJ = '/org/freedesktop/ModemManager1'
MAIN_IFACE = 'org.freedesktop.ModemManager1'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MODEM_IFACE = 'org.freedesktop.ModemManager1.Modem'
SIMPLE_IFACE = 'org.freedesktop.ModemManager1.Modem.Simple'
LOCATION_IFACE = 'org.freedesktop.ModemManager1.Modem.Location'
BEARER_IFACE = 'org.freedesktop.ModemManager1.Bearer'
OBJECT_MANAGER_IFACE = 'org.freedesktop.DBus.ObjectManager'

STATE_REGISTERED = 8
STATE_CONNECTED = 11


def modem_path(index):
    return f'{MAIN_OBJ}/Modem/{int(index)}'


def bearer_path(index):
    return f'{MAIN_OBJ}/Bearer/{int(index)}'


def signal_quality(percent):
    # UpdateProperties cannot carry a struct: properties are set with Properties.Set.
    return dbus.Struct((dbus.UInt32(percent), dbus.Boolean(True)), signature='ub', variant_level=1)


def answer_or_hold(method, answer):
    '''Sends an answer now, or keeps it while the stand-in holds the method's answers.'''
    root = dbusmock.get_object(MAIN_OBJ)
    if method in root.held_methods:
        root.held_answers.append(answer)
    else:
        answer()


def managed_objects_method():
    '''ObjectManager.GetManagedObjects, with the objects as they are when it is answered.'''
    @dbus.service.method(OBJECT_MANAGER_IFACE, in_signature='', out_signature='a{oa{sa{sv}}}',
                         async_callbacks=('reply', 'error'))
    def GetManagedObjects(self, reply, error):  # pylint: disable=unused-argument
        answer_or_hold('GetManagedObjects', lambda: reply(
            {dbus.ObjectPath(path): dbusmock.get_object(path).props
             for path in dbusmock.get_objects() if path.startswith(MAIN_OBJ + '/')}))
    return GetManagedObjects


def bearer_get_all_method():
    '''A bearer's Properties.GetAll.'''
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}',
                         async_callbacks=('reply', 'error'))
    def GetAll(self, interface, reply, error):  # pylint: disable=unused-argument
        answer_or_hold('GetAll', lambda: reply(dbus.Dictionary(self.props.get(interface, {}), signature='sv')))
    return GetAll


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [('ScanDevices', '', '', ''), ('SetLogging', 's', '', '')])
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String('1.20.4', variant_level=1)})
    mock.refuse_disconnect = False
    mock.held_methods = set()
    mock.held_answers = []
    mock.methods[OBJECT_MANAGER_IFACE]['GetManagedObjects'] = ('', 'a{oa{sa{sv}}}', '', managed_objects_method())


def disconnect(modem, bearer):
    '''Modem.Simple.Disconnect: the bearer goes down and the modem is registered again.'''
    if dbusmock.get_object(MAIN_OBJ).refuse_disconnect:
        raise dbus.exceptions.DBusException('Not authorized to control the device',
                                            name='org.freedesktop.ModemManager1.Error.Core.Unauthorized')
    if bearer in dbusmock.get_objects():
        dbusmock.get_object(bearer).Set(BEARER_IFACE, 'Connected', dbus.Boolean(False, variant_level=1))
    modem.Set(MODEM_IFACE, 'State', dbus.Int32(STATE_REGISTERED, variant_level=1))


@dbus.service.method(MOCK_IFACE, in_signature='uiu', out_signature='o')
def AddModem(self, index, state, percent):
    '''A modem plugged in: Modem/INDEX with its state and signal quality, no bearer.'''
    path = modem_path(index)
    self.AddObject(path, MODEM_IFACE, {
        'State': dbus.Int32(state, variant_level=1),
        'SignalQuality': signal_quality(percent),
        'Bearers': dbus.Array([], signature='o', variant_level=1),
        'Manufacturer': dbus.String('Stand-in', variant_level=1),
        'Ports': dbus.Array([dbus.Struct((dbus.String('cdc-wdm0'), dbus.UInt32(6))),
                             dbus.Struct((dbus.String('wwan0'), dbus.UInt32(2)))],
                            signature='(su)', variant_level=1),
    }, [])
    modem = dbusmock.get_object(path)
    modem.AddMethod(SIMPLE_IFACE, 'Disconnect', 'o', '', disconnect)
    modem.AddProperties(LOCATION_IFACE, {'Enabled': dbus.UInt32(1, variant_level=1)})
    self.object_manager_emit_added(path)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='us', out_signature='')
def RemoveModemInterface(self, index, interface):
    '''One interface of the modem goes (Location when it is disabled); the modem stays.'''
    path = modem_path(index)
    del dbusmock.get_object(path).props[interface]
    self.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesRemoved', 'oas',
                    [dbus.ObjectPath(path), dbus.Array([interface], signature='s')])


@dbus.service.method(MOCK_IFACE, in_signature='usa{sv}', out_signature='')
def AddModemInterface(self, index, interface, properties):
    '''One interface of the modem comes (back) with its properties; the others are not sent.'''
    path = modem_path(index)
    dbusmock.get_object(path).props[interface] = dbus.Dictionary(properties, signature='sv')
    self.EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}',
                    [dbus.ObjectPath(path), dbus.Dictionary({interface: properties}, signature='sa{sv}')])


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def RemoveModem(self, index):
    '''A modem unplugged: InterfacesRemoved, then the object and its bearers are gone.'''
    path = modem_path(index)
    bearers = dbusmock.get_object(path).props[MODEM_IFACE]['Bearers']
    self.object_manager_emit_removed(path)
    self.RemoveObject(path)
    for bearer in bearers:
        if bearer in dbusmock.get_objects():
            self.RemoveObject(bearer)


@dbus.service.method(MOCK_IFACE, in_signature='uu', out_signature='')
def SetSignal(self, index, percent):
    dbusmock.get_object(modem_path(index)).Set(MODEM_IFACE, 'SignalQuality', signal_quality(percent))


@dbus.service.method(MOCK_IFACE, in_signature='ui', out_signature='')
def SetState(self, index, state):
    dbusmock.get_object(modem_path(index)).Set(MODEM_IFACE, 'State', dbus.Int32(state, variant_level=1))


@dbus.service.method(MOCK_IFACE, in_signature='us', out_signature='')
def InvalidateModemProperty(self, index, name):
    '''PropertiesChanged naming the modem's property as invalidated, without its value.'''
    dbusmock.get_object(modem_path(index)).EmitSignal(
        'org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
        [MODEM_IFACE, dbus.Dictionary({}, signature='sv'), dbus.Array([name], signature='s')])


@dbus.service.method(MOCK_IFACE, in_signature='usv', out_signature='')
def SetModemProperty(self, index, name, value):
    '''Any value, of any type, for one of the modem's properties (answers of the wrong type).'''
    dbusmock.get_object(modem_path(index)).Set(MODEM_IFACE, name, value)


@dbus.service.method(MOCK_IFACE, in_signature='uus', out_signature='o')
def AddBearer(self, modem_index, bearer_index, interface):
    '''A connected bearer on the modem whose data link is INTERFACE, listed in its Bearers.'''
    path = bearer_path(bearer_index)
    self.AddObject(path, BEARER_IFACE, {
        'Interface': dbus.String(interface, variant_level=1),
        'Connected': dbus.Boolean(True, variant_level=1),
    }, [])
    bearer = dbusmock.get_object(path)
    bearer.methods.setdefault(dbus.PROPERTIES_IFACE, {})['GetAll'] = ('s', 'a{sv}', '', bearer_get_all_method())
    modem = dbusmock.get_object(modem_path(modem_index))
    bearers = list(modem.props[MODEM_IFACE]['Bearers']) + [dbus.ObjectPath(path)]
    modem.Set(MODEM_IFACE, 'Bearers', dbus.Array(bearers, signature='o', variant_level=1))
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def RefuseDisconnect(self, refuse):
    '''Disconnect is refused from now on, as ModemManager's policy refuses it.'''
    self.refuse_disconnect = bool(refuse)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='as')
def DisconnectedBearers(self, index):
    '''The bearers Disconnect was asked for on Modem/INDEX, refused or not.'''
    calls = dbusmock.get_object(modem_path(index)).GetMethodCalls('Disconnect')
    return dbus.Array([str(args[0]) for _, args in calls], signature='s')


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def HoldAnswers(self, method):
    '''METHOD (GetManagedObjects, or GetAll of a bearer) is answered only at ReleaseAnswers().'''
    self.held_methods.add(str(method))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def HeldAnswers(self):
    '''How many answers are held.'''
    return dbus.UInt32(len(self.held_answers))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def ReleaseAnswers(self):
    '''The held answers are sent, with the objects as they are now, before this call's own;
    later ones are answered at once.'''
    held, self.held_answers = self.held_answers, []
    self.held_methods.clear()
    for answer in held:
        answer()
