// The value classes handed to the delegate: plain objects with public
// instance variables, which release the objects they hold.

#import "kwSDKObjC.h"

@implementation kwTrackingObjectState
- (void)dealloc {
  [name release];
  [state release];
  [super dealloc];
}
@end

@implementation kwTrackingDeviceState
- (void)dealloc {
  [name release];
  [_WorldMappingStatus release];
  [super dealloc];
}
@end

@implementation kwTrackingState
- (void)dealloc {
  [objects release];
  [inputs release];
  [super dealloc];
}
@end

@implementation kwModelProperties
- (NSString*)toString {
  // Triangles before sub-meshes, as hosts read this text.
  return [NSString stringWithFormat:@"Model Properties:\n name     :%@\n uri      :%@\n modelHash:%@\n enabled  :%d\n"
                                     " occluder :%d\n triangles:%d\n subMeshes:%d\n",
                                    name, uri, modelHash, enabled ? 1 : 0, occluder ? 1 : 0, triangleCount,
                                    subMeshCount];
}
- (void)dealloc {
  [modelHash release];
  [name release];
  [uri release];
  [super dealloc];
}
@end

@implementation KWIssue
- (void)dealloc {
  [info release];
  [message release];
  [super dealloc];
}
@end

@implementation KWIssues
- (BOOL)hasCode:(int)code {
  const int32_t count = (int32_t)[issues count];
  if (count < 1) {
    return NO;
  }
  for (int32_t i = 0; i < count; ++i) {
    KWIssue* issue = [issues objectAtIndex:(NSUInteger)i];
    if (issue->code == code) {
      return YES;
    }
  }
  return NO;
}
- (void)dealloc {
  [issues release];
  [super dealloc];
}
@end
